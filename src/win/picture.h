// A decoded picture ready to draw: premultiplied 32-bit pixels in a DIB
// section, drawn blended over what lies behind it where it has an alpha channel.
#pragma once

#include "win/handles.h"

#include <cstdint>
#include <span>
#include <vector>

namespace zmi::win {

class Picture {
public:
    Picture() = default;
    // Decodes PNG bytes; raises png::EPngError for a malformed picture.
    static Picture FromPng(std::span<const std::uint8_t> png);
    // Pixels as the picture decoders give them: width * height of them, rows
    // top-down, each 0xAARRGGBB with straight alpha. Raises std::length_error
    // where their count is not the size's.
    static Picture FromPixels(int width, int height, bool hasAlpha,
                              std::vector<std::uint32_t> pixels);

    // A copy holds its own bitmap.
    Picture(const Picture& other);
    Picture& operator=(const Picture& other);
    Picture(Picture&&) noexcept = default;
    Picture& operator=(Picture&&) noexcept = default;

    bool empty() const { return width_ == 0 || height_ == 0; }
    int width() const { return width_; }
    int height() const { return height_; }
    bool hasAlpha() const { return hasAlpha_; }

    // Draws the picture into the rectangle, stretched to it; pixel for pixel
    // where the rectangle has the picture's own size.
    void Draw(HDC dc, int x, int y, int width, int height) const;

private:
    void MakeBitmap();

    int width_ = 0;
    int height_ = 0;
    bool hasAlpha_ = false;
    std::vector<std::uint32_t> pixels_;  // premultiplied BGRA, top-down rows
    Bitmap bitmap_;
};

}  // namespace zmi::win
