#include "shell/thumbnail_picture.h"

#include "win/dib.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace zmi::shell {

namespace {

std::uint32_t Over(std::uint32_t pixel, COLORREF background) {
    const std::uint32_t alpha = pixel >> 24;
    const auto mix = [&](unsigned shift, unsigned back) {
        const std::uint32_t front = (pixel >> shift) & 0xFF;
        return ((front * alpha + back * (255 - alpha) + 127) / 255) << shift;
    };
    return 0xFF000000u | mix(16, GetRValue(background)) | mix(8, GetGValue(background)) |
           mix(0, GetBValue(background));
}

}  // namespace

win::Bitmap ThumbnailBitmap(const picture::Image& image, std::optional<COLORREF> background) {
    void* bits = nullptr;
    win::Bitmap bitmap = win::TopDownDib(image.width, image.height, &bits);
    if (!bitmap || !bits) throw std::runtime_error("No bitmap for the thumbnail");
    auto* out = static_cast<std::uint32_t*>(bits);
    const std::size_t count = image.pixels.size();
    if (background) {
        for (std::size_t i = 0; i < count; ++i) out[i] = Over(image.pixels[i], *background);
    } else if (image.hasAlpha) {
        std::memcpy(out, image.pixels.data(), count * sizeof(std::uint32_t));
    } else {
        // Opaque pictures say so in every pixel too, whatever a host makes of
        // the alpha byte of a bitmap it was told has none.
        for (std::size_t i = 0; i < count; ++i) out[i] = image.pixels[i] | 0xFF000000u;
    }
    // Written through the pointer: GDI must see it before anyone else draws.
    ::GdiFlush();
    return bitmap;
}

}  // namespace zmi::shell
