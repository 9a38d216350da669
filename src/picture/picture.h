// A map's picture as it is stored in its archive (JPEG, TGA, DDS or IWI),
// decoded into 32-bit pixels. A picture that cannot be shown (damaged, cut
// short, too large, of a kind we do not decode) is simply absent: these
// functions answer nothing rather than throw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace zmi::picture {

enum class Format { Jpeg, Tga, Dds, Iwi };

// "jpeg", "tga", "dds", "iwi": the names the tool prints.
std::string_view FormatName(Format format);

// No level shot comes near this; a header that claims more is damaged or hostile.
inline constexpr int kMaxSide = 4096;

// Each scan of a progressive JPEG is a pass over the whole picture; real level
// shots have about ten. A picture of more is damaged, whichever library would
// decode it.
inline constexpr int kMaxScans = 100;

// The bytes of a width x height picture of bytesPerPixel bytes each (1 for a
// count of pixels), by which every allocation of pixels is sized. Throws
// std::length_error where a side is below 1 or beyond maxSide, or the product
// does not fit a size_t: on a 32-bit system, two sides of 65536 wrap round.
std::size_t CheckedArea(int width, int height, std::size_t bytesPerPixel, int maxSide = kMaxSide);

struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
};

struct Image {
    int width = 0;
    int height = 0;
    // Whether any pixel is less than opaque.
    bool hasAlpha = false;
    // width * height pixels, rows top-down, each 0xAARRGGBB with straight
    // (not premultiplied) alpha: in memory B, G, R, A, as a Windows DIB wants.
    std::vector<std::uint32_t> pixels;
};

// The picture's size from its header alone, provided the header is sound,
// neither side is 0 or beyond kMaxSide, and the file holds the pixel data
// the header promises (for JPEG, which has no such promise, that its markers
// lead through at most kMaxScans scans to its end).
std::optional<Size> ReadSize(Format format, std::span<const std::uint8_t> bytes);

// The whole picture, at its full size (the largest level where it has several).
std::optional<Image> Decode(Format format, std::span<const std::uint8_t> bytes);

// The picture for Scale to bring down to `target`: at its full size, or
// smaller where the decoder can shrink it as it decodes (a JPEG to M/8 of its
// sides, a TGA by WholeFactor), but never below `target` on either side,
// so that Scale still only shrinks and the result differs from scaling the
// full picture only by the decoder's own averaging. Far less work for a
// thumbnail of a large level shot.
std::optional<Image> DecodeFor(Format format, std::span<const std::uint8_t> bytes, Size target);

// The eighths (1 to 8) of its sides at which a JPEG of `size` is decoded for
// `target`: the fewest that still give at least `target` on both sides.
int JpegEighths(Size size, Size target);

// A JPEG of `size` decoded at `eighths` eighths: each side rounded up, as
// libjpeg's scaled decoding gives it.
Size JpegScaled(Size size, int eighths);

// The whole factor, of at most 256, by which a picture of `size` is `target`
// on both sides; 1 where there is none. A TGA is decoded for such a target
// with each block of so many pixels square averaged into one: what Scale
// would make of it, without the picture at its full size. Where the filter
// would have a fraction to go it decodes whole, since averaging first and
// filtering after blurs the edges of what it shows.
int WholeFactor(Size size, Size target);

// The platform's JPEG decoder (libjpeg-turbo natively, the Windows Imaging
// Component or the OLE picture loader on Windows): Decode calls it for Jpeg,
// with the size the header gives, and `least`, which is `size` unless the
// caller can do with less. It answers the picture at `size`, or where the
// decoder can shrink as it decodes, at a size between `least` and `size` on
// both sides; opaque (hasAlpha false), or nothing.
std::optional<Image> DecodeJpeg(std::span<const std::uint8_t> bytes, Size size, Size least);

// The picture resampled to width x height with a smoothing filter (an area
// average when shrinking, bilinear when enlarging), alpha weighted so that
// transparent pixels lend no colour. A side below 1 is taken as 1; one beyond
// kMaxSide is refused with std::length_error before anything is allocated.
Image Scale(const Image& image, int width, int height);

}  // namespace zmi::picture
