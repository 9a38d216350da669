#include "shell/thumbnail_picture.h"

#include "win/dib.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace zmi::shell {

std::optional<picture::Image> FirstLevelShot(const TMapInfo& table) {
    for (int i = 0; i < table.Count; ++i) {
        const std::optional<TLevelShot> stored = table.ReadLevelShot(i);
        if (!stored) continue;
        if (auto image = picture::Decode(stored->Format, stored->View())) return image;
    }
    return std::nullopt;
}

SIZE FitFourByThree(SIZE box) {
    const LONG width = std::max<LONG>(1, std::min<LONG>(box.cx, box.cy * 4 / 3));
    return {width, std::max<LONG>(1, width * 3 / 4)};
}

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

win::Bitmap ThumbnailBitmap(const picture::Image& image, SIZE size,
                            std::optional<COLORREF> background) {
    const picture::Image scaled =
        picture::Scale(image, static_cast<int>(size.cx), static_cast<int>(size.cy));
    void* bits = nullptr;
    win::Bitmap bitmap = win::TopDownDib(scaled.width, scaled.height, &bits);
    if (!bitmap || !bits) throw std::runtime_error("No bitmap for the thumbnail");
    auto* out = static_cast<std::uint32_t*>(bits);
    const std::size_t count = scaled.pixels.size();
    if (background) {
        for (std::size_t i = 0; i < count; ++i) out[i] = Over(scaled.pixels[i], *background);
    } else if (scaled.hasAlpha) {
        std::memcpy(out, scaled.pixels.data(), count * sizeof(std::uint32_t));
    } else {
        // Opaque pictures say so in every pixel too, whatever a host makes of
        // the alpha byte of a bitmap it was told has none.
        for (std::size_t i = 0; i < count; ++i) out[i] = scaled.pixels[i] | 0xFF000000u;
    }
    // Written through the pointer: GDI must see it before anyone else draws.
    ::GdiFlush();
    return bitmap;
}

}  // namespace zmi::shell
