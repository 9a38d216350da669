/*
 * Decodes DXT1, DXT3 and DXT5 data, block by block, into rows of ARGB pixels. For each block of 4
 * x 4 pixels DecodeDxt builds a palette of four colours, and for DXT3 and DXT5 sixteen alphas,
 * then looks each pixel up by its two-bit index. It checks no lengths: the caller provides at
 * least DxtLevelBytes of input and width * height pixels of output.
 */
#include "picture/dxt.h"

#include <array>

namespace zmi::picture {
namespace {

using Palette = std::array<std::uint32_t, 4>;

struct Rgb {
    std::uint32_t r, g, b;
};

Rgb Expand565(std::uint32_t c) {
    const std::uint32_t r = c >> 11 & 0x1F, g = c >> 5 & 0x3F, b = c & 0x1F;
    // Repeating the top bits in the low ones stretches the range fully: 31 becomes 248 | 7 = 255,
    // and 0 stays 0.
    return {r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2};
}

std::uint32_t Opaque(Rgb c) {
    return 0xFF000000u | c.r << 16 | c.g << 8 | c.b;
}

// wa parts of a and wb of b, out of wa + wb.
Rgb Mix(Rgb a, std::uint32_t wa, Rgb b, std::uint32_t wb) {
    const std::uint32_t n = wa + wb;
    return {(a.r * wa + b.r * wb) / n, (a.g * wa + b.g * wb) / n, (a.b * wa + b.b * wb) / n};
}

// DXT3 and DXT5 colour blocks always take four colours; only DXT1 reads the
// order of its two end points as the choice of a transparent entry.
Palette ColourPalette(const std::uint8_t* block, bool mayBeTransparent) {
    const std::uint32_t raw0 = block[0] | std::uint32_t{block[1]} << 8;
    const std::uint32_t raw1 = block[2] | std::uint32_t{block[3]} << 8;
    const Rgb c0 = Expand565(raw0), c1 = Expand565(raw1);
    // The raw 16-bit values decide, not the expanded colours; equal end points in DXT1 select the
    // palette with the transparent entry.
    if (raw0 > raw1 || !mayBeTransparent)
        return {Opaque(c0), Opaque(c1), Opaque(Mix(c0, 2, c1, 1)), Opaque(Mix(c0, 1, c1, 2))};
    return {Opaque(c0), Opaque(c1), Opaque(Mix(c0, 1, c1, 1)), 0};
}

// The sixteen alphas of a DXT5 block, top-left first.
std::array<std::uint32_t, 16> InterpolatedAlpha(const std::uint8_t* block) {
    const std::uint32_t a0 = block[0], a1 = block[1];
    std::array<std::uint32_t, 8> steps{a0, a1};
    if (a0 > a1) {
        // With a0 = 200 and a1 = 100, steps[2] is (6 * 200 + 100) / 7 = 185.
        for (std::uint32_t i = 2; i < 8; ++i) steps[i] = ((8 - i) * a0 + (i - 1) * a1) / 7;
    } else {
        for (std::uint32_t i = 2; i < 6; ++i) steps[i] = ((6 - i) * a0 + (i - 1) * a1) / 5;
        steps[6] = 0;
        steps[7] = 255;
    }
    // The 48 index bits are joined first because a three-bit index can straddle two bytes, as
    // pixel 2 does with bits 6 to 8.
    std::uint64_t indices = 0;
    for (int i = 0; i < 6; ++i) indices |= std::uint64_t{block[2 + i]} << (8 * i);
    std::array<std::uint32_t, 16> alpha;
    for (int i = 0; i < 16; ++i) alpha[i] = steps[indices >> (3 * i) & 7];
    return alpha;
}

std::array<std::uint32_t, 16> ExplicitAlpha(const std::uint8_t* block) {
    std::array<std::uint32_t, 16> alpha;
    // The low half of each byte is the earlier pixel; times 17 takes 15 to 255.
    for (int i = 0; i < 16; ++i) alpha[i] = (block[i / 2] >> (4 * (i % 2)) & 0xF) * 17;
    return alpha;
}

}  // namespace

std::size_t DxtBlockBytes(Dxt kind) {
    return kind == Dxt::Dxt1 ? 8 : 16;
}

std::size_t DxtLevelBytes(Dxt kind, int width, int height) {
    // Partial blocks count whole: 5 x 3 pixels in DXT1 take 2 * 1 * 8 = 16 bytes.
    return std::size_t((width + 3) / 4) * std::size_t((height + 3) / 4) * DxtBlockBytes(kind);
}

void DecodeDxt(Dxt kind, std::span<const std::uint8_t> blocks, int width, int height,
               std::uint32_t* out) {
    const std::uint8_t* block = blocks.data();
    for (int by = 0; by < height; by += 4) {
        for (int bx = 0; bx < width; bx += 4, block += DxtBlockBytes(kind)) {
            // In DXT3 and DXT5 the eight alpha bytes precede the colours.
            const std::uint8_t* colour = kind == Dxt::Dxt1 ? block : block + 8;
            const Palette palette = ColourPalette(colour, kind == Dxt::Dxt1);
            std::array<std::uint32_t, 16> alpha{};
            if (kind == Dxt::Dxt3) alpha = ExplicitAlpha(block);
            if (kind == Dxt::Dxt5) alpha = InterpolatedAlpha(block);
            const std::uint32_t indices = colour[4] | std::uint32_t{colour[5]} << 8 |
                                          std::uint32_t{colour[6]} << 16 |
                                          std::uint32_t{colour[7]} << 24;
            for (int i = 0; i < 16; ++i) {
                const int x = bx + i % 4, y = by + i / 4;
                // Blocks may overhang the right and bottom edges; writing those pixels would spill
                // into the next row or past the output.
                if (x >= width || y >= height) continue;
                std::uint32_t pixel = palette[indices >> (2 * i) & 3];
                if (kind != Dxt::Dxt1) pixel = (pixel & 0xFFFFFF) | alpha[i] << 24;
                out[std::size_t(y) * std::size_t(width) + std::size_t(x)] = pixel;
            }
        }
    }
}

}  // namespace zmi::picture
