// The pictures of the property page come as PNG files; this reads the kind we
// make (8-bit RGB or RGBA, not interlaced) and refuses everything else.
#pragma once

#include "zip/errors.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zmi::png {

// The bytes are not a PNG image that we can show: damaged, cut short, or of a
// kind that we do not decode. The message says which.
class EPngError : public zmi::Exception {
public:
    explicit EPngError(const std::string& reason) : Exception("Invalid PNG image: " + reason) {}
};

struct Image {
    std::uint32_t width = 0, height = 0;
    bool hasAlpha = false;           // colour type 6
    std::vector<std::uint8_t> rgba;  // width*height*4, top-down rows, straight alpha; 255 where
                                     // the image has none
};

// A hostile header must not make us reserve gigabytes before a single byte of
// image data has been checked, so the size is capped well above any picture
// that the page shows.
inline constexpr std::uint32_t kMaxSide = 16384;
inline constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 24;

// Throws EPngError for any fault in the bytes, and zmi::EOutOfMemory when the
// image does not fit in memory.
Image Decode(std::span<const std::uint8_t> bytes);

// How Encode packs the pixels.
enum class Packing {
    // Rows unfiltered, at zlib's default level: the file of a level shot.
    Plain,
    // Every row Paeth-filtered, then each byte Huffman-coded, with no search
    // for repeated strings (zlib's Huffman-only strategy): for a thumbnail, a
    // small photograph made anew for each file manager's request, a file of
    // about half Plain's size in three fifths of its time. A picture of flat
    // colours and repeated patterns packs worse.
    Quick,
};

// A PNG file of the image: 8-bit RGBA, or RGB where every pixel is opaque,
// one zlib stream. Throws zmi::EOutOfMemory when it does not fit in memory.
std::string Encode(const Image& image, Packing packing = Packing::Plain);

}  // namespace zmi::png
