// Arbitrary bytes as a picture of the format that the first byte chooses.
// Besides the sanitizers, the decoders' promises are checked: no exception
// leaves them (one would end the run), a decoded picture has the size its
// header gives and only sides within the limit, its pixels are all there,
// and it has alpha exactly when some pixel is less than opaque; decoded for a
// thumbnail, within the target and the picture. The scaler gets each decoded
// picture too, at a small size.
#include "picture/picture.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zmi::picture;
    if (size == 0) return 0;
    const Format format = static_cast<Format>(data[0] % 4);
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    const auto header = ReadSize(format, bytes);
    const auto image = Decode(format, bytes);
    // A thumbnail's decoding, which may shrink the picture as it goes, on
    // whatever the bytes are: the sanitizers watch it.
    const auto thumbnail = DecodeFor(format, bytes, {16, 12});
    if (!image) return 0;
    // What decodes has a sound header, and the same size in it.
    if (!header || header->width != image->width || header->height != image->height)
        __builtin_trap();
    if (image->width < 1 || image->width > kMaxSide || image->height < 1 ||
        image->height > kMaxSide)
        __builtin_trap();
    if (image->pixels.size() != std::size_t(image->width) * std::size_t(image->height))
        __builtin_trap();
    const bool transparent =
        std::ranges::any_of(image->pixels, [](std::uint32_t p) { return p >> 24 != 0xFF; });
    if (transparent != image->hasAlpha) __builtin_trap();
    // What decodes whole decodes for a thumbnail too, never below the
    // target nor beyond the picture; the same for half the picture's sides,
    // which a TGA is decoded at by blocks.
    const Size half = {std::max(1, image->width / 2), std::max(1, image->height / 2)};
    const auto halved = DecodeFor(format, bytes, half);
    for (const auto& [made, target] :
         {std::pair{&thumbnail, Size{16, 12}}, std::pair{&halved, half}}) {
        if (!*made) __builtin_trap();
        const Image& shrunk = **made;
        if (shrunk.width > image->width || shrunk.height > image->height ||
            shrunk.width < std::min(target.width, image->width) ||
            shrunk.height < std::min(target.height, image->height))
            __builtin_trap();
        if (shrunk.pixels.size() != std::size_t(shrunk.width) * std::size_t(shrunk.height))
            __builtin_trap();
        if (std::ranges::any_of(shrunk.pixels, [](std::uint32_t p) { return p >> 24 != 0xFF; }) !=
            shrunk.hasAlpha)
            __builtin_trap();
    }
    const Image small = Scale(*image, 16, 12);
    if (small.width != 16 || small.height != 12 || small.pixels.size() != 16 * 12) __builtin_trap();
    return 0;
}
