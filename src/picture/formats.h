// What the picture decoders share among themselves, behind the dispatch in
// picture.cpp: each format's size check and decoder, and the readers of
// little-endian fields that every header here is made of.
#pragma once

#include "picture/dxt.h"
#include "picture/picture.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zmi::picture::detail {

using Bytes = std::span<const std::uint8_t>;

// The callers check the bounds; these only put the bytes together.
inline std::uint32_t Le16(Bytes b, std::size_t at) {
    return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8;
}
inline std::uint32_t Le32(Bytes b, std::size_t at) {
    return Le16(b, at) | Le16(b, at + 2) << 16;
}

inline bool SideFits(std::uint32_t side) {
    return side >= 1 && side <= static_cast<std::uint32_t>(kMaxSide);
}

inline std::uint32_t Argb(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return a << 24 | r << 16 | g << 8 | b;
}

// An image of the given size with every pixel still to be written.
Image Blank(Size size);
void NoteAlpha(Image& image);

// A level of `size` at the start of `data`: DXT blocks, or where `blocks` is
// none, pixels of `pixelBytes` bytes each, which `pixel` reads into 0xAARRGGBB.
template <class ReadPixel>
Image DecodeLevel(Size size, std::optional<Dxt> blocks, Bytes data, std::size_t pixelBytes,
                  ReadPixel pixel) {
    Image image = Blank(size);
    if (blocks) {
        DecodeDxt(*blocks, data, size.width, size.height, image.pixels.data());
    } else {
        for (std::size_t i = 0; i < image.pixels.size(); ++i)
            image.pixels[i] = pixel(data.data() + i * pixelBytes);
    }
    NoteAlpha(image);
    return image;
}

std::optional<Size> TgaSize(Bytes bytes);
// The picture at full size; or, when `target` divides its size by a whole
// factor, shrunk as it is decoded, each square block of WholeFactor(size,
// target) pixels averaged into one.
std::optional<Image> TgaDecode(Bytes bytes, Size target);
std::optional<Size> DdsSize(Bytes bytes);
std::optional<Image> DdsDecode(Bytes bytes);
std::optional<Size> IwiSize(Bytes bytes);
std::optional<Image> IwiDecode(Bytes bytes);

// The frame's size, provided the markers are sound: a frame before the first
// scan, at most kMaxScans scans, and an end-of-image marker after the last.
// So a file cut short is known as such whichever library decodes it.
std::optional<Size> JpegSize(Bytes bytes);

}  // namespace zmi::picture::detail
