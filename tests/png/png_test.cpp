// The PNG decoder against files from an independent encoder (ImageMagick, made
// at build time by make_png_cases.sh), and against small hand-made files each
// with one fault.
#include "png/png.h"

#include "support/required_tools.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace zmi::png {
namespace {

using Bytes = std::vector<std::uint8_t>;

// --- Taking PNG files apart and putting them together -------------------------

struct Chunk {
    // The four letters as they stand in the file. Length and CRC are not kept, because Join works
    // out both from these two fields.
    std::string type;
    Bytes data;
};

// Split skips these eight bytes without looking at them, and Join puts them back in front. A wrong
// signature can therefore only be made by changing the joined bytes, as the BadSignature case
// does.
const Bytes kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Most significant byte first, as PNG stores its integers: 0x01020304 becomes 01 02 03 04. The
// shift has to be a signed type, since the loop ends when it drops below zero.
void PutBE32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// The inverse of PutBE32. Each byte is widened to 32 unsigned bits before the shift, because a
// plain uint8_t would be promoted to int, where a high byte moved up by 24 reaches the sign bit.
// Nothing checks the range: the caller must have four bytes from at on.
std::uint32_t GetBE32(const Bytes& b, std::size_t at) {
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 |
           std::uint32_t{b[at + 2]} << 8 | std::uint32_t{b[at + 3]};
}

// Only for files known to be well formed.
std::vector<Chunk> Split(const Bytes& png) {
    std::vector<Chunk> chunks;
    // A chunk is its length (4), type (4), data and CRC (4), so 12 bytes is the smallest possible
    // one and the loop stops when fewer remain. CRCs are stepped over, not checked.
    for (std::size_t at = kSignature.size(); at + 12 <= png.size();) {
        // Taken on trust: a length larger than the rest of the file would send the iterators below
        // past the end, hence the limit to well-formed files.
        const std::uint32_t length = GetBE32(png, at);
        chunks.push_back({std::string(png.begin() + at + 4, png.begin() + at + 8),
                          Bytes(png.begin() + at + 8, png.begin() + at + 8 + length)});
        // The length counts the data alone. A 13-byte IHDR at 8 therefore puts the next chunk at 8
        // + 12 + 13 = 33.
        at += 12 + length;
    }
    return chunks;
}

// With correct CRCs, so that a test's change reaches the check it aims at.
Bytes Join(const std::vector<Chunk>& chunks) {
    Bytes out = kSignature;
    for (const Chunk& c : chunks) {
        // The length leaves out the type, while the CRC further down covers type and data
        // together. That is why the two are first gathered in one buffer.
        PutBE32(out, static_cast<std::uint32_t>(c.data.size()));
        Bytes typed(c.type.begin(), c.type.end());
        typed.insert(typed.end(), c.data.begin(), c.data.end());
        out.insert(out.end(), typed.begin(), typed.end());
        PutBE32(out, static_cast<std::uint32_t>(
                         crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
    }
    return out;
}

// The IDAT chunks of a PNG hold one zlib stream cut into pieces, so their data is joined in file
// order. No piece can be unpacked by itself unless it is the only one.
Bytes IdatStream(const std::vector<Chunk>& chunks) {
    Bytes stream;
    for (const Chunk& c : chunks)
        if (c.type == "IDAT") stream.insert(stream.end(), c.data.begin(), c.data.end());
    return stream;
}

Bytes Compress(const Bytes& raw) {
    // An upper bound for the packed size. compress2 needs that much room up front and then
    // overwrites size with the length it really used.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9), Z_OK);
    // Without this the unused zeros at the end would count as bytes after the zlib stream, which
    // is a fault of its own among the cases below.
    out.resize(size);
    return out;
}

// The filter byte of each row, read with zlib alone: this says what a file
// tests, independently of the decoder under test.
std::vector<int> RowFilters(const Bytes& png) {
    const auto chunks = Split(png);
    const Bytes& ihdr = chunks.at(0).data;
    const std::uint32_t width = GetBE32(ihdr, 0), height = GetBE32(ihdr, 4);
    // One filter byte precedes the pixels of a row. Colour type 6 has four bytes per pixel and
    // anything else is taken as RGB with three, at 8 bits a channel. An RGB row 37 pixels wide is
    // 1 + 37 * 3 = 112 bytes.
    const std::size_t rowBytes = 1 + std::size_t{width} * (ihdr.at(9) == 6 ? 4 : 3);
    const Bytes stream = IdatStream(chunks);
    Bytes raw(rowBytes * height);
    uLongf size = static_cast<uLongf>(raw.size());
    // raw has exactly the size the header implies, so a stream that unpacks to more fails here
    // with something other than Z_OK.
    EXPECT_EQ(uncompress(raw.data(), &size, stream.data(), static_cast<uLong>(stream.size())),
              Z_OK);
    std::vector<int> filters;
    // The filter is the first byte of the row, so it is found at multiples of rowBytes: 0, 112,
    // 224 for the RGB files.
    for (std::uint32_t y = 0; y < height; ++y) filters.push_back(raw[y * rowBytes]);
    return filters;
}

// The 13 bytes of an IHDR. The defaults give 8-bit RGBA without interlacing, and no value is
// checked, so the fault cases can ask for sizes and types that a decoder has to refuse.
Bytes Ihdr(std::uint32_t width, std::uint32_t height, std::uint8_t depth = 8,
           std::uint8_t colour = 6, std::uint8_t interlace = 0) {
    Bytes d;
    PutBE32(d, width);
    PutBE32(d, height);
    // The two zeros are the compression and filter methods, for which PNG defines no other value.
    d.insert(d.end(), {depth, colour, 0, 0, interlace});
    return d;
}

Bytes ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "cannot read " << path.string();
    // Stream buffer iterators hand over the raw bytes, where istream_iterator would skip those
    // that look like white space. If the file did not open, the expectation above has failed and
    // the result is empty.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::filesystem::path CasesDir() {
    return ZMI_PNG_CASES_DIR;
}

// --- Files from ImageMagick ---------------------------------------------------

constexpr int kMixed = -1;

struct FileCase {
    // Also the stem of the .png and .rgba files and the name of the test, so it must be unique and
    // made of letters, digits and underscores.
    const char* name;
    int filter;  // on every row but the first, or kMixed
    bool hasAlpha;
    std::uint32_t width, height;
};

// The numbers are PNG's filter types, from 0 for None to 4 for Paeth. Each comes with three and
// with four bytes per pixel, since Sub, Average and Paeth look back by a whole pixel and so by a
// different distance in the two formats.
const FileCase kFileCases[] = {
    {"rgb_none", 0, false, 37, 23},
    {"rgb_sub", 1, false, 37, 23},
    {"rgb_up", 2, false, 37, 23},
    {"rgb_average", 3, false, 37, 23},
    {"rgb_paeth", 4, false, 37, 23},
    {"rgba_none", 0, true, 37, 23},
    {"rgba_sub", 1, true, 37, 23},
    {"rgba_up", 2, true, 37, 23},
    {"rgba_average", 3, true, 37, 23},
    {"rgba_paeth", 4, true, 37, 23},
    {"rgba_multi_idat", kMixed, true, 160, 120},
};

// GoogleTest finds this through the namespace of the argument's type, so it has to stay in the
// same one as FileCase. Without it a failure would show the struct as raw bytes.
void PrintTo(const FileCase& c, std::ostream* os) {
    *os << c.name;
}

class ImageMagickFile : public testing::TestWithParam<FileCase> {};

TEST_P(ImageMagickFile, DecodesToTheSamePixelsAsImageMagick) {
    const FileCase& c = GetParam();
    const auto png = CasesDir() / (std::string(c.name) + ".png");
    if (!std::filesystem::exists(png))
        ZMI_SKIP_WITHOUT_TOOL() << png.string()
                                << " is absent: the build found no ImageMagick convert";
    const Bytes bytes = ReadBytes(png);

    // Checked before decoding: if the encoder had ignored the filter asked for, the pixels could
    // still match and the case would pass without having tested that filter.
    const std::vector<int> filters = RowFilters(bytes);
    if (c.filter == kMixed) {
        // PNG has five filter types; the mixed file must use at least three of them, and its data
        // must lie in more than one IDAT.
        EXPECT_GE(std::set<int>(filters.begin(), filters.end()).size(), 3u);
        EXPECT_GT(std::ranges::count(Split(bytes), "IDAT", &Chunk::type), 1);
    } else {
        // Row 0 is left out because its filter is not promised. For 23 rows, 22 must carry the
        // filter of the case.
        EXPECT_EQ(std::count(filters.begin() + 1, filters.end(), c.filter),
                  static_cast<std::ptrdiff_t>(filters.size()) - 1)
            << "the encoder did not use filter " << c.filter << " on every row";
    }

    const Image image = Decode(bytes);
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    EXPECT_EQ(image.hasAlpha, c.hasAlpha);
    // The reference holds four bytes per pixel for RGB files too, so 37 x 23 gives 3404 bytes.
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing the whole image.
    EXPECT_TRUE(image.rgba == ReadBytes(CasesDir() / (std::string(c.name) + ".rgba")));
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageMagickFile, testing::ValuesIn(kFileCases),
                         [](const testing::TestParamInfo<FileCase>& p) {
                             return std::string(p.param.name);
                         });

// Chunk boundaries fall anywhere in the compressed data, empty IDATs included.
TEST(PngDecode, ImageDataSplitIntoTinyChunks) {
    const auto png = CasesDir() / "rgba_multi_idat.png";
    if (!std::filesystem::exists(png))
        ZMI_SKIP_WITHOUT_TOOL() << png.string()
                                << " is absent: the build found no ImageMagick convert";
    const Bytes bytes = ReadBytes(png);
    const auto chunks = Split(bytes);
    const Bytes stream = IdatStream(chunks);

    std::vector<Chunk> rewritten;
    for (const Chunk& c : chunks) {
        // The new pieces go in just before IEND and the old IDATs are dropped, which keeps the
        // image data consecutive as the decoder demands.
        if (c.type == "IEND") {
            rewritten.push_back({"IDAT", {}});
            for (std::size_t at = 0, n = 0; at < stream.size(); at += n) {
                // The offsets run 0, 1, 3, 7, 8, 10, 14, so the pieces are 1, 2, 4, 1, 2, 4 bytes
                // long and so on. The first cut already parts the two bytes of the zlib header.
                // The + 1 keeps n above zero, without which the loop would not advance, and min
                // shortens the last piece.
                n = std::min(stream.size() - at, at % 7 + 1);
                rewritten.push_back({"IDAT", Bytes(stream.begin() + at, stream.begin() + at + n)});
            }
            rewritten.push_back({"IDAT", {}});
        }
        if (c.type != "IDAT") rewritten.push_back(c);
    }
    // This shows only that both cuts decode alike; whether the pixels are right is settled by the
    // rgba_multi_idat case.
    EXPECT_TRUE(Decode(Join(rewritten)).rgba == Decode(bytes).rgba);
}

// --- Hand-made files -----------------------------------------------------------

// A 3x2 RGBA image with unfiltered rows: its pixels are its data.
const Bytes kPixels = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                       13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};

// Puts a filter byte before each row but does not filter the pixels, so they read back unchanged
// only under filter 0. The size must be a multiple of stride, or the last row would read past the
// end. The 24 bytes of kPixels with stride 12 become 2 rows of 13, 26 bytes.
Bytes Rows(const Bytes& pixels, std::size_t stride, std::uint8_t filter = 0) {
    Bytes raw;
    for (std::size_t at = 0; at < pixels.size(); at += stride) {
        raw.push_back(filter);
        raw.insert(raw.end(), pixels.begin() + at, pixels.begin() + at + stride);
    }
    return raw;
}

// Replaced and Inserted count on this order: 0 is IHDR, 1 is IDAT, 2 is IEND. The result is a
// fresh copy, so a caller may change it freely.
std::vector<Chunk> ValidChunks() {
    return {{"IHDR", Ihdr(3, 2)}, {"IDAT", Compress(Rows(kPixels, 12))}, {"IEND", {}}};
}

TEST(PngDecode, HandMadeImage) {
    const Image image = Decode(Join(ValidChunks()));
    EXPECT_EQ(image.width, 3u);
    EXPECT_EQ(image.height, 2u);
    EXPECT_TRUE(image.hasAlpha);
    EXPECT_TRUE(image.rgba == kPixels);
}

TEST(PngDecode, RgbGetsOpaqueAlpha) {
    const Bytes rgb = {1, 2, 3, 4, 5, 6};
    // Colour type 2 is RGB: two pixels in one row, hence a stride of 6.
    const Image image =
        Decode(Join({{"IHDR", Ihdr(2, 1, 8, 2)}, {"IDAT", Compress(Rows(rgb, 6))}, {"IEND", {}}}));
    EXPECT_FALSE(image.hasAlpha);
    EXPECT_TRUE(image.rgba == (Bytes{1, 2, 3, 255, 4, 5, 6, 255}));
}

// What a decoder may pass over: ancillary chunks anywhere, a suggested palette.
TEST(PngDecode, SkipsChunksItDoesNotNeed) {
    auto chunks = ValidChunks();
    // Inserted from the back to the front, so that the positions still refer to the original three
    // chunks. The file ends up as IHDR, tEXt, PLTE, IDAT, zaRn, IEND. The lower-case first letter
    // marks zaRn as ancillary; ZaRn among the faults is the critical twin.
    chunks.insert(chunks.begin() + 2, {"zaRn", {1, 2, 3}});
    chunks.insert(chunks.begin() + 1, {"PLTE", {0, 0, 0}});
    chunks.insert(chunks.begin() + 1, {"tEXt", {'a', 0, 'b'}});
    EXPECT_TRUE(Decode(Join(chunks)).rgba == kPixels);
}

// Cut anywhere, a file is refused, and never read past its end.
TEST(PngDecode, EveryTruncationIsAnError) {
    const Bytes valid = Join(ValidChunks());
    // From the empty file up to one that lacks just the last byte of IEND's CRC.
    for (std::size_t n = 0; n < valid.size(); ++n) {
        // A vector of its own rather than a view into valid, so that reading beyond n leaves the
        // buffer instead of quietly finding the rest of the good file.
        const Bytes cut(valid.begin(), valid.begin() + n);
        EXPECT_THROW(Decode(cut), EPngError) << n << " bytes";
    }
}

struct Fault {
    const char* name;
    const char* reason;  // in the message, so that the fault is the one the case aims at
    Bytes png;
};

// Takes its bytes by value, so the caller's file stays whole and can serve for the next case. The
// stored CRCs are not renewed.
Bytes Xored(Bytes b, std::size_t at, std::uint8_t mask) {
    b.at(at) ^= mask;
    return b;
}

Bytes Prefix(const Bytes& b, std::size_t n) {
    return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n));
}

Bytes Appended(Bytes b, std::uint8_t byte) {
    b.push_back(byte);
    return b;
}

// Goes through Join, so the new chunk has a correct length and CRC and the decoder gets as far as
// its contents.
Bytes Replaced(std::size_t index, Chunk chunk) {
    auto chunks = ValidChunks();
    chunks.at(index) = std::move(chunk);
    return Join(chunks);
}

// The chunk goes in front of the one now at index: 0 puts it before IHDR, 2 between IDAT and IEND.
Bytes Inserted(std::size_t index, Chunk chunk) {
    auto chunks = ValidChunks();
    chunks.insert(chunks.begin() + static_cast<std::ptrdiff_t>(index), std::move(chunk));
    return Join(chunks);
}

std::vector<Fault> Faults() {
    const Bytes valid = Join(ValidChunks());
    const Bytes rows = Rows(kPixels, 12);
    const Bytes z = Compress(rows);
    const std::size_t half = z.size() / 2;
    // The file ends with IEND (12 bytes), after the IDAT's CRC (4); the IDAT's
    // length is at 33, after the signature (8) and IHDR (25).
    const std::size_t idatEnd = valid.size() - 12 - 4, idatLength = 33;
    // Cases built on valid keep its old CRCs: BadCrc flips a bit in the last data byte, and
    // ChunkLengthPastTheEnd sets the 128 bit in the lowest byte of the IDAT's length. The others
    // are joined anew. In DataTooShort, 13 bytes are one whole row of the two. BadZlibChecksum
    // changes the last byte of z, which belongs to the Adler-32 sum at the stream's end.
    return {
        {"BadSignature", "not a PNG file", Xored(valid, 1, 0x20)},
        {"BadCrc", "CRC mismatch in chunk IDAT", Xored(valid, idatEnd - 1, 1)},
        {"Truncated", "ends in the middle of a chunk", Prefix(valid, idatEnd - 6)},
        {"ChunkLengthPastTheEnd", "ends in the middle of a chunk",
         Xored(valid, idatLength + 3, 0x80)},
        {"NoIend", "ends before IEND", Prefix(valid, valid.size() - 12)},
        {"DataAfterIend", "data after IEND", Appended(valid, 0)},
        {"IhdrNotFirst", "first chunk is not IHDR", Inserted(0, {"tEXt", {'a', 0, 'b'}})},
        {"IhdrTooShort", "IHDR has the wrong length", Replaced(0, {"IHDR", Bytes(12)})},
        {"ColourTypeGrey", "colour type 0", Replaced(0, {"IHDR", Ihdr(3, 2, 8, 0)})},
        {"ColourTypePalette", "colour type 3", Replaced(0, {"IHDR", Ihdr(3, 2, 8, 3)})},
        {"BitDepth16", "bit depth 16", Replaced(0, {"IHDR", Ihdr(3, 2, 16, 6)})},
        {"Interlaced", "interlaced", Replaced(0, {"IHDR", Ihdr(3, 2, 8, 6, 1)})},
        {"ZeroHeight", "zero width or height", Replaced(0, {"IHDR", Ihdr(3, 0)})},
        {"TooWide", "too large", Replaced(0, {"IHDR", Ihdr(kMaxSide + 1, 1)})},
        {"TooManyPixels", "too large", Replaced(0, {"IHDR", Ihdr(kMaxSide, kMaxSide)})},
        {"HugeDimensions", "too large", Replaced(0, {"IHDR", Ihdr(0xFFFFFFFF, 0xFFFFFFFF)})},
        {"DataTooShort", "less image data", Replaced(1, {"IDAT", Compress(Prefix(rows, 13))})},
        {"DataTooLong", "more image data", Replaced(1, {"IDAT", Compress(Appended(rows, 0))})},
        {"UnknownFilter", "unknown row filter 5",
         Replaced(1, {"IDAT", Compress(Rows(kPixels, 12, 5))})},
        // A deflate block of the reserved type.
        {"DamagedZlibData", "damaged compressed", Replaced(1, {"IDAT", {0x78, 0x9C, 0xFF}})},
        {"BadZlibChecksum", "damaged compressed", Replaced(1, {"IDAT", Xored(z, z.size() - 1, 1)})},
        {"GarbageAfterZlibStream", "after the end of the compressed",
         Replaced(1, {"IDAT", Appended(z, 0)})},
        {"NoImageData", "no image data", Join({{"IHDR", Ihdr(3, 2)}, {"IEND", {}}})},
        {"IdatNotConsecutive", "not consecutive",
         Join({{"IHDR", Ihdr(3, 2)},
               {"IDAT", Prefix(z, half)},
               {"tEXt", {'a', 0, 'b'}},
               {"IDAT", Bytes(z.begin() + static_cast<std::ptrdiff_t>(half), z.end())},
               {"IEND", {}}})},
        {"UnknownCriticalChunk", "unknown critical chunk ZaRn", Inserted(2, {"ZaRn", {}})},
        {"InvalidChunkType", "invalid chunk type", Inserted(2, {"za1n", {}})},
        {"IendNotEmpty", "IEND has the wrong length", Replaced(2, {"IEND", {0}})},
    };
}

void PrintTo(const Fault& f, std::ostream* os) {
    *os << f.name;
}

class PngFault : public testing::TestWithParam<Fault> {};

TEST_P(PngFault, IsAnErrorForItsReason) {
    // EXPECT_THROW would not show the message, and the message is what proves that the intended
    // check refused the file. An exception of another type passes this handler and GoogleTest
    // reports it as a failure.
    try {
        Decode(GetParam().png);
        ADD_FAILURE() << "no error";
    } catch (const EPngError& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().reason), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(HandMade, PngFault, testing::ValuesIn(Faults()),
                         [](const testing::TestParamInfo<Fault>& p) {
                             return std::string(p.param.name);
                         });

// What the tool writes, a level shot plain or a thumbnail quickly packed,
// reads back as the same pixels, in the colour type that keeps them: RGB when
// all are opaque, RGBA otherwise. Rows of one pixel and of one row leave the
// filter nothing to its left or above.
TEST(PngEncode, ReadsBackTheSamePixels) {
    const struct {
        std::uint32_t width, height;
    } sizes[] = {{5, 3}, {1, 1}, {1, 4}, {300, 1}, {64, 48}};
    for (const Packing packing : {Packing::Plain, Packing::Quick})
        for (const auto size : sizes)
            for (const bool alpha : {false, true}) {
                Image image{.width = size.width, .height = size.height, .hasAlpha = alpha};
                // Channels differ by 61 and neighbouring pixels by 17, modulo 256, so swapped
                // channels or shifted pixels show. With alpha, the first pixel gets 3 * 61 = 183,
                // so even the 1x1 image is not opaque and has to come back as RGBA.
                for (std::uint32_t k = 0; k < image.width * image.height; ++k)
                    for (std::uint8_t c = 0; c < 4; ++c)
                        image.rgba.push_back(
                            c == 3 && !alpha ? 255 : static_cast<std::uint8_t>(k * 17 + c * 61));
                const std::string file = Encode(image, packing);
                const Image back = Decode(
                    std::span(reinterpret_cast<const std::uint8_t*>(file.data()), file.size()));
                // All combinations run in one test, so this label is what tells which of them
                // failed.
                const std::string what = std::to_string(size.width) + "x" +
                                         std::to_string(size.height) + (alpha ? " RGBA" : " RGB") +
                                         (packing == Packing::Quick ? " quick" : " plain");
                EXPECT_EQ(back.width, image.width) << what;
                EXPECT_EQ(back.height, image.height) << what;
                EXPECT_EQ(back.hasAlpha, alpha) << what;
                EXPECT_EQ(back.rgba, image.rgba) << what;
            }
}

// The quick packing's codes, for bytes of every spread: one colour (one
// difference almost alone), noise (every byte value alike), and differences
// as skewed as Fibonacci's numbers, for which Huffman's codes would run to
// more than deflate's 15 bits.
TEST(PngEncode, QuickPackingOfEverySpreadReadsBack) {
    // In one row Paeth predicts from the left alone, so a row of running
    // sums has the differences given.
    auto row = [](const std::vector<std::uint8_t>& differences) {
        // The number of differences must be a multiple of three, one for each of red, green and
        // blue.
        Image image{.width = static_cast<std::uint32_t>(differences.size() / 3), .height = 1};
        std::vector<std::uint8_t> rgb(differences.size());
        // Each sum runs within its own channel, three bytes back, and wraps at 256. The first
        // pixel starts from zero, having nothing to its left: differences 1 1 1 1 1 1 give the
        // pixels 1 1 1 and 2 2 2.
        for (std::size_t i = 0; i < rgb.size(); ++i)
            rgb[i] = static_cast<std::uint8_t>((i >= 3 ? rgb[i - 3] : 0) + differences[i]);
        for (std::size_t i = 0; i + 3 <= rgb.size(); i += 3)
            image.rgba.insert(image.rgba.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
        return image;
    };
    // With the filter byte and the end of the block once each, the counts
    // are Fibonacci's from 1: Huffman's longest code would be of 17 bits.
    std::vector<std::uint8_t> fibonacci;
    // The order of the two assignments matters: b becomes the sum first, then a = b - a is the old
    // b. So a runs 2, 3, 5, 8 up to 4181 over the 17 rounds. The values s * 11 + 1 go from 1 to
    // 177 without repeating, so no two counts merge.
    for (std::uint32_t s = 0, a = 2, b = 3; s < 17; ++s, b = a + b, a = b - a)
        fibonacci.insert(fibonacci.end(), a, static_cast<std::uint8_t>(s * 11 + 1));
    // Down to whole pixels: 10943 bytes become 10941, and the two lost come from the most frequent
    // value.
    fibonacci.resize(fibonacci.size() / 3 * 3);
    std::vector<std::uint8_t> noise;
    // A linear congruential generator with a fixed start, so each run sees the same bytes. x wraps
    // at 32 bits by design, and the byte is taken from bit 16 up because the low bits of such a
    // generator repeat after short periods.
    for (std::uint32_t k = 0, x = 1; k < 3 * 4000; ++k, x = x * 1103515245 + 12345)
        noise.push_back(static_cast<std::uint8_t>(x >> 16));
    Image solid{.width = 64, .height = 48, .hasAlpha = true};
    // An alpha of 128 keeps this image RGBA, while the two made by row are opaque.
    for (std::uint32_t k = 0; k < 64 * 48; ++k)
        solid.rgba.insert(solid.rgba.end(), {12, 200, 7, 128});
    const struct {
        const char* what;
        Image image;
    } cases[] = {{"one colour", solid}, {"noise", row(noise)}, {"Fibonacci", row(fibonacci)}};
    for (const auto& c : cases) {
        const std::string file = Encode(c.image, Packing::Quick);
        const Image back =
            Decode(std::span(reinterpret_cast<const std::uint8_t*>(file.data()), file.size()));
        EXPECT_EQ(back.width, c.image.width) << c.what;
        EXPECT_EQ(back.rgba, c.image.rgba) << c.what;
    }
}

}  // namespace
}  // namespace zmi::png
