// Arbitrary bytes as a PNG picture, three ways: as they are; with every chunk's
// CRC made right, so that mutations get past the checksums to the header and
// the order of chunks; and as the filtered rows of a well-formed file wrapped
// around them, so that the row filters see arbitrary data, which they would
// otherwise meet only behind a valid zlib stream. The decoder's own exceptions
// are answers; anything else (another exception, a sanitizer report, a leak,
// an image that breaks its promises) is a fault.
#include "png/png.h"
#include "zip/errors.h"

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

void Check(std::span<const std::uint8_t> bytes) {
    try {
        const zmi::png::Image image = zmi::png::Decode(bytes);
        if (image.rgba.size() != std::size_t{image.width} * image.height * 4) __builtin_trap();
        if (!image.hasAlpha) {
            for (std::size_t i = 3; i < image.rgba.size(); i += 4)
                if (image.rgba[i] != 0xFF) __builtin_trap();
        }
    } catch (const zmi::Exception&) {
    }
}

std::uint32_t GetBE32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

void PutBE32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

std::uint32_t Crc(const std::uint8_t* p, std::size_t n) {
    return static_cast<std::uint32_t>(crc32(0, p, static_cast<uInt>(n)));
}

Bytes WithFixedCrcs(std::span<const std::uint8_t> bytes) {
    Bytes out(bytes.begin(), bytes.end());
    for (std::size_t at = 8; at + 12 <= out.size();) {
        const std::uint32_t length = GetBE32(&out[at]);
        if (length > out.size() - at - 12) break;
        PutBE32(&out[at + 8 + length], Crc(&out[at + 4], length + 4));
        at += 12 + std::size_t{length};
    }
    return out;
}

void AddChunk(Bytes& out, const char* type, const Bytes& data) {
    const std::size_t at = out.size();
    out.resize(at + 12 + data.size());
    PutBE32(&out[at], static_cast<std::uint32_t>(data.size()));
    for (int i = 0; i < 4; ++i) out[at + 4 + i] = static_cast<std::uint8_t>(type[i]);
    std::copy(data.begin(), data.end(), out.begin() + static_cast<std::ptrdiff_t>(at + 8));
    PutBE32(&out[at + 8 + data.size()], Crc(&out[at + 4], data.size() + 4));
}

// The first three bytes choose width, height, colour type and whether the rows
// are made to fit the header exactly; the rest are the rows.
Bytes Wrapped(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 3) return {};
    const std::uint32_t width = 1 + bytes[0] % 32, height = 1 + bytes[1] % 32;
    const bool alpha = bytes[2] & 1;
    Bytes rows(bytes.begin() + 3, bytes.end());
    if (bytes[2] & 2) rows.resize(height * (1 + std::size_t{width} * (alpha ? 4 : 3)));

    Bytes ihdr(13);
    PutBE32(&ihdr[0], width);
    PutBE32(&ihdr[4], height);
    ihdr[8] = 8;
    ihdr[9] = alpha ? 6 : 2;
    uLongf size = compressBound(static_cast<uLong>(rows.size()));
    Bytes idat(size);
    if (compress2(idat.data(), &size, rows.data(), static_cast<uLong>(rows.size()), 6) != Z_OK)
        __builtin_trap();
    idat.resize(size);

    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    AddChunk(png, "IHDR", ihdr);
    AddChunk(png, "IDAT", idat);
    AddChunk(png, "IEND", {});
    return png;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    Check(bytes);
    const Bytes fixed = WithFixedCrcs(bytes);
    if (!std::equal(fixed.begin(), fixed.end(), bytes.begin(), bytes.end())) Check(fixed);
    if (const Bytes wrapped = Wrapped(bytes); !wrapped.empty()) Check(wrapped);
    return 0;
}
