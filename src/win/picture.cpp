#include "win/picture.h"

#include "png/png.h"
#include "win/dib.h"

#include <cstring>
#include <stdexcept>
#include <utility>

namespace zmi::win {
namespace {

// AlphaBlend wants colours already multiplied by their alpha.
std::uint32_t Premultiplied(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return (a << 24) | ((r * a + 127) / 255 << 16) | ((g * a + 127) / 255 << 8) |
           ((b * a + 127) / 255);
}

// Our own pictures (PNG resources) may be larger than a map's.
constexpr int kMaxSide = static_cast<int>(png::kMaxSide);

// Within these sides the bytes of the pixels fit a 32-bit size_t.
std::size_t CheckedPixels(int width, int height) {
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
        throw std::length_error("A picture's side is beyond the limit");
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

}  // namespace

Picture Picture::FromPng(std::span<const std::uint8_t> png) {
    const png::Image image = png::Decode(png);
    Picture p;
    p.width_ = static_cast<int>(image.width);
    p.height_ = static_cast<int>(image.height);
    p.hasAlpha_ = image.hasAlpha;
    p.pixels_.resize(CheckedPixels(p.width_, p.height_));
    for (std::size_t i = 0; i < p.pixels_.size(); ++i) {
        const std::uint32_t r = image.rgba[4 * i], g = image.rgba[4 * i + 1],
                            b = image.rgba[4 * i + 2], a = image.rgba[4 * i + 3];
        p.pixels_[i] = Premultiplied(a, r, g, b);
    }
    p.MakeBitmap();
    return p;
}

Picture Picture::FromPixels(int width, int height, bool hasAlpha,
                            std::vector<std::uint32_t> pixels) {
    Picture p;
    p.width_ = width;
    p.height_ = height;
    p.hasAlpha_ = hasAlpha;
    // The bitmap is made of the pixels at the picture's size: they must match.
    if (pixels.size() != CheckedPixels(width, height))
        throw std::length_error("A picture's pixels do not match its size");
    p.pixels_ = std::move(pixels);
    if (p.hasAlpha_)
        for (std::uint32_t& pixel : p.pixels_)
            pixel = Premultiplied(pixel >> 24, pixel >> 16 & 0xFF, pixel >> 8 & 0xFF, pixel & 0xFF);
    p.MakeBitmap();
    return p;
}

Picture::Picture(const Picture& other)
    : width_(other.width_),
      height_(other.height_),
      hasAlpha_(other.hasAlpha_),
      pixels_(other.pixels_) {
    MakeBitmap();
}

Picture& Picture::operator=(const Picture& other) {
    if (this != &other) {
        Picture copy(other);
        *this = std::move(copy);
    }
    return *this;
}

void Picture::MakeBitmap() {
    bitmap_.reset();
    if (empty()) return;
    void* bits = nullptr;
    bitmap_ = TopDownDib(width_, height_, &bits);
    if (bitmap_ && bits) std::memcpy(bits, pixels_.data(), pixels_.size() * sizeof pixels_[0]);
}

void Picture::Draw(HDC dc, int x, int y, int width, int height) const {
    if (!bitmap_) return;
    MemoryDC source(dc);
    Selection select(source.get(), bitmap_.get());
    // Same size: copied as it is, so that a picture scaled for the box by a
    // smoothing filter is not filtered again.
    const bool unscaled = width == width_ && height == height_;
    if (hasAlpha_) {
        const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        ::AlphaBlend(dc, x, y, width, height, source.get(), 0, 0, width_, height_, blend);
    } else if (unscaled) {
        ::BitBlt(dc, x, y, width, height, source.get(), 0, 0, SRCCOPY);
    } else {
        ::SetStretchBltMode(dc, HALFTONE);
        ::StretchBlt(dc, x, y, width, height, source.get(), 0, 0, width_, height_, SRCCOPY);
    }
}

}  // namespace zmi::win
