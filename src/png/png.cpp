// Format notes. A PNG file is an 8-byte signature and then chunks, each a
// big-endian 32-bit length, a four-letter type, the data and a CRC-32 of type
// and data. IHDR comes first and IEND last; the image is one zlib stream cut
// into IDAT chunks that follow each other. Inflated, it is the rows from the
// top, each a filter byte and then the pixels, every byte stored as its
// difference from a prediction made from the byte of the same channel to the
// left (a), above (b) or above-left (c), zero outside the image:
//   0 None: 0   1 Sub: a   2 Up: b   3 Average: (a + b) / 2 rounded down
//   4 Paeth: whichever of a, b, c is nearest to a + b - c, ties in that order
// Differences and sums wrap modulo 256.
#include "png/png.h"

// Our input is read-only; this lets zlib take it so without casts.
#define ZLIB_CONST
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

namespace zmi::png {
namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Chunk types compared as the big-endian number of their four letters.
constexpr std::uint32_t Tag(const char (&name)[5]) {
    return std::uint32_t{static_cast<std::uint8_t>(name[0])} << 24 |
           std::uint32_t{static_cast<std::uint8_t>(name[1])} << 16 |
           std::uint32_t{static_cast<std::uint8_t>(name[2])} << 8 |
           std::uint32_t{static_cast<std::uint8_t>(name[3])};
}
constexpr std::uint32_t kIHDR = Tag("IHDR");
constexpr std::uint32_t kPLTE = Tag("PLTE");
constexpr std::uint32_t kIDAT = Tag("IDAT");
constexpr std::uint32_t kIEND = Tag("IEND");

// Lengths above this are invalid in any PNG, so they also keep the sums below in range.
constexpr std::uint32_t kMaxChunkLength = 0x7FFFFFFF;

constexpr std::uint8_t kColourRgb = 2;
constexpr std::uint8_t kColourRgba = 6;

std::uint32_t ReadBE32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
           std::uint32_t{p[3]};
}

void AppendBE32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

// Only called once the type is known to be four letters.
std::string TagName(std::uint32_t tag) {
    std::string name;
    AppendBE32(name, tag);
    return name;
}

// A decoder must stop at an unknown chunk that it is required to understand;
// the case of the first letter says which ones those are.
bool IsCritical(std::uint32_t tag) {
    return (tag & 0x20000000) == 0;
}

bool IsValidTag(std::uint32_t tag) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto c = static_cast<std::uint8_t>((tag >> shift) & 0xFF);
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    }
    return true;
}

struct Chunk {
    std::uint32_t tag = 0;
    std::span<const std::uint8_t> data;
};

class ChunkReader {
public:
    explicit ChunkReader(std::span<const std::uint8_t> bytes) : rest_(bytes) {}
    bool AtEnd() const { return rest_.empty(); }

    Chunk Next() {
        if (rest_.empty()) throw EPngError("the file ends before IEND");
        // Length, type and CRC around the data.
        if (rest_.size() < 12) throw EPngError("the file ends in the middle of a chunk");
        const std::uint32_t length = ReadBE32(rest_.data());
        if (length > kMaxChunkLength) throw EPngError("chunk length out of range");
        if (length > rest_.size() - 12) throw EPngError("the file ends in the middle of a chunk");
        const Chunk chunk{ReadBE32(rest_.data() + 4), rest_.subspan(8, length)};
        if (!IsValidTag(chunk.tag)) throw EPngError("invalid chunk type");
        // The CRC covers the type and the data.
        const auto crc = crc32(crc32(0, nullptr, 0), rest_.data() + 4, length + 4);
        if (crc != ReadBE32(rest_.data() + 8 + length)) {
            throw EPngError("CRC mismatch in chunk " + TagName(chunk.tag));
        }
        rest_ = rest_.subspan(12 + std::size_t{length});
        return chunk;
    }

private:
    std::span<const std::uint8_t> rest_;
};

struct Header {
    std::uint32_t width = 0, height = 0;
    bool hasAlpha = false;
    std::size_t bytesPerPixel = 0;
    std::size_t stride = 0;  // bytes of one row without its filter byte
};

Header ParseHeader(const Chunk& chunk) {
    if (chunk.tag != kIHDR) throw EPngError("the first chunk is not IHDR");
    if (chunk.data.size() != 13) throw EPngError("IHDR has the wrong length");
    const std::uint8_t* d = chunk.data.data();
    Header h;
    h.width = ReadBE32(d);
    h.height = ReadBE32(d + 4);
    const std::uint8_t bitDepth = d[8], colourType = d[9];
    const std::uint8_t compression = d[10], filterMethod = d[11], interlace = d[12];

    if (h.width == 0 || h.height == 0) throw EPngError("zero width or height");
    if (h.width > kMaxSide || h.height > kMaxSide ||
        std::uint64_t{h.width} * h.height > kMaxPixels) {
        throw EPngError("the image is too large (" + std::to_string(h.width) + "x" +
                        std::to_string(h.height) + ")");
    }
    if (compression != 0) throw EPngError("unknown compression method");
    if (filterMethod != 0) throw EPngError("unknown filter method");
    if (interlace == 1) throw EPngError("interlaced images are not supported");
    if (interlace != 0) throw EPngError("unknown interlace method");
    if (bitDepth != 8 || (colourType != kColourRgb && colourType != kColourRgba)) {
        throw EPngError("colour type " + std::to_string(colourType) + " at bit depth " +
                        std::to_string(bitDepth) + " is not supported");
    }
    h.hasAlpha = colourType == kColourRgba;
    h.bytesPerPixel = h.hasAlpha ? 4 : 3;
    h.stride = std::size_t{h.width} * h.bytesPerPixel;
    return h;
}

// Inflates the image data, however the file splits it into IDAT chunks, into a
// buffer that holds exactly what the header describes.
class Inflater {
public:
    explicit Inflater(std::span<std::uint8_t> out) {
        z_.next_out = out.data();
        z_.avail_out = static_cast<uInt>(out.size());
        const int rc = inflateInit(&z_);
        if (rc == Z_MEM_ERROR) throw EOutOfMemory();
        if (rc != Z_OK) throw EPngError("cannot start decompression");
    }
    ~Inflater() { inflateEnd(&z_); }
    // zlib's state points back at the stream, so it must stay where it was made.
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    void Feed(std::span<const std::uint8_t> in) {
        if (in.empty()) return;
        if (ended_) throw EPngError("data after the end of the compressed image");
        z_.next_in = in.data();
        z_.avail_in = static_cast<uInt>(in.size());
        while (z_.avail_in > 0) {
            if (z_.avail_out == 0) {
                // The image is complete; one more byte out means the data is too long.
                z_.next_out = &spare_;
                z_.avail_out = 1;
                full_ = true;
            }
            const int rc = inflate(&z_, Z_NO_FLUSH);
            if (full_ && z_.avail_out == 0) {
                throw EPngError("more image data than the header describes");
            }
            switch (rc) {
                case Z_OK: break;
                case Z_STREAM_END:
                    ended_ = true;
                    if (z_.avail_in > 0) {
                        throw EPngError("data after the end of the compressed image");
                    }
                    return;
                case Z_MEM_ERROR: throw EOutOfMemory();
                // With room on both sides zlib always moves on, so anything else,
                // Z_BUF_ERROR included, means data it cannot use.
                default: throw EPngError("damaged compressed image data");
            }
        }
    }

    void Finish(std::size_t expected) const {
        if (!ended_) throw EPngError("the compressed image data ends early");
        if (z_.total_out != expected) throw EPngError("less image data than the header describes");
    }

private:
    z_stream z_{};
    std::uint8_t spare_ = 0;
    bool full_ = false;
    bool ended_ = false;
};

std::uint8_t Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
    if (pb <= pc) return static_cast<std::uint8_t>(b);
    return static_cast<std::uint8_t>(c);
}

// Undoes one row's filter in place; prev is the row above, already unfiltered
// (zeros above the first row).
void UnfilterRow(std::uint8_t filter, std::span<std::uint8_t> row,
                 std::span<const std::uint8_t> prev, std::size_t bpp) {
    const std::size_t n = row.size();
    auto add = [&row](std::size_t i, int v) { row[i] = static_cast<std::uint8_t>(row[i] + v); };
    switch (filter) {
        case 0: return;
        case 1:
            for (std::size_t i = bpp; i < n; ++i) add(i, row[i - bpp]);
            return;
        case 2:
            for (std::size_t i = 0; i < n; ++i) add(i, prev[i]);
            return;
        case 3:
            for (std::size_t i = 0; i < bpp; ++i) add(i, prev[i] / 2);
            for (std::size_t i = bpp; i < n; ++i) add(i, (row[i - bpp] + prev[i]) / 2);
            return;
        case 4:
            // With nothing to the left, the predictor always picks the byte above.
            for (std::size_t i = 0; i < bpp; ++i) add(i, prev[i]);
            for (std::size_t i = bpp; i < n; ++i)
                add(i, Paeth(row[i - bpp], prev[i], prev[i - bpp]));
            return;
        default: throw EPngError("unknown row filter " + std::to_string(filter));
    }
}

Image DecodeImage(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kSignature.size() ||
        !std::equal(kSignature.begin(), kSignature.end(), bytes.begin())) {
        throw EPngError("not a PNG file");
    }
    ChunkReader chunks(bytes.subspan(kSignature.size()));
    const Header header = ParseHeader(chunks.Next());
    const std::size_t rowBytes = 1 + header.stride;
    const std::size_t rawSize = rowBytes * header.height;

    // Left uninitialised and made only when image data arrives, so that memory is
    // taken as the data fills it rather than all at once for whatever the header claims.
    std::unique_ptr<std::uint8_t[]> raw;
    std::optional<Inflater> inflater;
    enum class Data { Before, Inside, After } data = Data::Before;
    bool palette = false;
    for (;;) {
        const Chunk chunk = chunks.Next();
        if (chunk.tag == kIDAT) {
            if (data == Data::After) throw EPngError("IDAT chunks are not consecutive");
            if (!inflater) {
                raw = std::make_unique_for_overwrite<std::uint8_t[]>(rawSize);
                inflater.emplace(std::span(raw.get(), rawSize));
            }
            data = Data::Inside;
            inflater->Feed(chunk.data);
            continue;
        }
        if (data == Data::Inside) data = Data::After;
        if (chunk.tag == kIEND) {
            if (!chunk.data.empty()) throw EPngError("IEND has the wrong length");
            break;
        }
        if (chunk.tag == kPLTE) {
            // A suggested palette for true-colour displays, which we do not need.
            if (palette || data != Data::Before) throw EPngError("misplaced PLTE chunk");
            palette = true;
            continue;
        }
        if (chunk.tag == kIHDR) throw EPngError("more than one IHDR chunk");
        if (IsCritical(chunk.tag)) {
            throw EPngError("unknown critical chunk " + TagName(chunk.tag));
        }
    }
    if (!chunks.AtEnd()) throw EPngError("data after IEND");
    if (!inflater) throw EPngError("no image data");
    inflater->Finish(rawSize);

    const std::span<std::uint8_t> rows(raw.get(), rawSize);
    const std::vector<std::uint8_t> zeros(header.stride);
    std::span<const std::uint8_t> prev = zeros;
    for (std::size_t y = 0; y < header.height; ++y) {
        const auto row = rows.subspan(y * rowBytes + 1, header.stride);
        UnfilterRow(rows[y * rowBytes], row, prev, header.bytesPerPixel);
        prev = row;
    }

    Image image;
    image.width = header.width;
    image.height = header.height;
    image.hasAlpha = header.hasAlpha;
    image.rgba.resize(std::size_t{header.width} * header.height * 4);
    std::uint8_t* out = image.rgba.data();
    for (std::size_t y = 0; y < header.height; ++y) {
        const std::uint8_t* in = raw.get() + y * rowBytes + 1;
        if (header.hasAlpha) {
            out = std::copy_n(in, header.stride, out);
            continue;
        }
        for (std::size_t x = 0; x < header.width; ++x, in += 3) {
            out = std::copy_n(in, 3, out);
            *out++ = 0xFF;
        }
    }
    return image;
}

}  // namespace

Image Decode(std::span<const std::uint8_t> bytes) {
    try {
        return DecodeImage(bytes);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
}

namespace {

void AppendChunk(std::string& out, std::uint32_t tag, std::string_view data) {
    AppendBE32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t typeAt = out.size();
    AppendBE32(out, tag);
    out.append(data);
    const auto* typed = reinterpret_cast<const Bytef*>(out.data() + typeAt);
    AppendBE32(out,
               static_cast<std::uint32_t>(crc32(0, typed, static_cast<uInt>(out.size() - typeAt))));
}

// The rows, each its filter byte and then its pixels' channels: RGB, or RGBA
// where the image has alpha.
std::string Rows(const Image& image, Packing packing) {
    const std::size_t channels = image.hasAlpha ? 4 : 3;
    const std::size_t stride = image.width * channels;
    std::string raw(std::size_t{image.height} * (1 + stride), '\0');
    std::vector<std::uint8_t> line(stride), above(stride);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        const std::uint8_t* pixel = image.rgba.data() + std::size_t{y} * image.width * 4;
        for (std::size_t x = 0, i = 0; x < image.width; ++x, pixel += 4, i += channels)
            std::copy_n(pixel, channels, line.data() + i);
        auto* out = reinterpret_cast<std::uint8_t*>(raw.data()) + std::size_t{y} * (1 + stride);
        if (packing == Packing::Plain) {
            // No filter: the level shot's file as the tool has always written it.
            std::copy(line.begin(), line.end(), out + 1);
            continue;
        }
        out[0] = 4;
        // Left of the first pixel, Paeth's prediction is the byte above.
        for (std::size_t i = 0; i < channels; ++i)
            out[1 + i] = static_cast<std::uint8_t>(line[i] - above[i]);
        for (std::size_t i = channels; i < stride; ++i)
            out[1 + i] = static_cast<std::uint8_t>(
                line[i] - Paeth(line[i - channels], above[i], above[i - channels]));
        line.swap(above);
    }
    return raw;
}

// One zlib stream of the bytes, by deflate at the level and with the strategy given.
std::string Deflate(std::string_view raw, int level, int strategy) {
    z_stream z{};
    // Whatever zlib refuses here is short of memory: the arguments are always valid.
    if (deflateInit2(&z, level, Z_DEFLATED, MAX_WBITS, 8, strategy) != Z_OK) throw std::bad_alloc();
    const auto end = [](z_stream* stream) { deflateEnd(stream); };
    const std::unique_ptr<z_stream, decltype(end)> ending(&z, end);
    std::string packed(deflateBound(&z, static_cast<uLong>(raw.size())), '\0');
    z.next_in = reinterpret_cast<const Bytef*>(raw.data());
    z.avail_in = static_cast<uInt>(raw.size());
    z.next_out = reinterpret_cast<Bytef*>(packed.data());
    z.avail_out = static_cast<uInt>(packed.size());
    // With room for the bound, one call ends the stream.
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::bad_alloc();
    packed.resize(z.total_out);
    return packed;
}

}  // namespace

std::string Encode(const Image& image, Packing packing) try {
    const std::string raw = Rows(image, packing);
    // Paeth's differences repeat little as strings: the search for them would
    // take most of a thumbnail's time for next to nothing.
    const std::string packed = packing == Packing::Plain
                                   ? Deflate(raw, Z_DEFAULT_COMPRESSION, Z_DEFAULT_STRATEGY)
                                   : Deflate(raw, 1, Z_HUFFMAN_ONLY);

    std::string header;
    AppendBE32(header, image.width);
    AppendBE32(header, image.height);
    header += static_cast<char>(8);
    header += static_cast<char>(image.hasAlpha ? kColourRgba : kColourRgb);
    header.append(3, '\0');  // deflate, adaptive filtering, no interlace

    std::string out(reinterpret_cast<const char*>(kSignature.data()), kSignature.size());
    AppendChunk(out, kIHDR, header);
    AppendChunk(out, kIDAT, packed);
    AppendChunk(out, kIEND, {});
    return out;
} catch (const std::bad_alloc&) {
    throw EOutOfMemory();
}

}  // namespace zmi::png
