#include "picture/formats.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zmi::picture::detail {
namespace {

constexpr std::size_t kHeaderBytes = 18;

struct TgaHeader {
    Size size;
    bool rle = false;
    bool grey = false;
    bool alpha = false;        // the fourth byte of a 32-bit pixel is its alpha
    bool topDown = false;      // descriptor bit 5
    bool rightToLeft = false;  // descriptor bit 4
    std::size_t pixelBytes = 0;
    std::size_t dataAt = 0;
};

std::optional<TgaHeader> ReadHeader(Bytes b) {
    if (b.size() < kHeaderBytes) return std::nullopt;
    const std::uint32_t type = b[2], depth = b[16], descriptor = b[17];
    TgaHeader h;
    h.size = {static_cast<int>(Le16(b, 12)), static_cast<int>(Le16(b, 14))};
    if (!SideFits(Le16(b, 12)) || !SideFits(Le16(b, 14))) return std::nullopt;
    h.rle = type == 10 || type == 11;
    h.grey = type == 3 || type == 11;
    if (type == 2 || type == 10) {
        if (depth != 24 && depth != 32) return std::nullopt;
    } else if (h.grey) {
        if (depth != 8) return std::nullopt;
    } else {
        return std::nullopt;  // colour-mapped, or not a TGA at all
    }
    h.pixelBytes = depth / 8;
    // Writers that leave the count of attribute bits at 0 leave the fourth
    // byte unused, often zero: such a picture is meant opaque.
    h.alpha = depth == 32 && (descriptor & 0x0F) != 0;
    h.topDown = descriptor & 0x20;
    h.rightToLeft = descriptor & 0x10;
    // A true-colour file may still carry a colour map; it is skipped like the ID.
    const std::size_t mapBytes = b[1] ? Le16(b, 5) * ((std::size_t{b[7]} + 7) / 8) : 0;
    h.dataAt = kHeaderBytes + b[0] + mapBytes;
    if (h.dataAt > b.size()) return std::nullopt;
    return h;
}

// Walks the run-length packets without decoding them: whether they cover
// every pixel before the file ends. Packets may run across rows.
bool RlePacketsFit(Bytes b, const TgaHeader& h) {
    std::size_t left = std::size_t(h.size.width) * std::size_t(h.size.height);
    std::size_t at = h.dataAt;
    while (left > 0) {
        if (at >= b.size()) return false;
        const std::size_t count = (b[at] & 0x7F) + 1u;
        const std::size_t data = b[at] & 0x80 ? h.pixelBytes : count * h.pixelBytes;
        if (count > left || b.size() - at - 1 < data) return false;
        at += 1 + data;
        left -= count;
    }
    return true;
}

bool DataFits(Bytes b, const TgaHeader& h) {
    if (h.rle) return RlePacketsFit(b, h);
    const std::size_t need = std::size_t(h.size.width) * std::size_t(h.size.height) * h.pixelBytes;
    return b.size() - h.dataAt >= need;
}

std::uint32_t Pixel(const std::uint8_t* p, const TgaHeader& h) {
    if (h.grey) return Argb(0xFF, p[0], p[0], p[0]);
    return Argb(h.alpha ? p[3] : 0xFF, p[2], p[1], p[0]);
}

// The pixels in file order, so many at a time; run-length packets may run
// across rows. Only given data that DataFits has checked.
class PixelReader {
public:
    PixelReader(const std::uint8_t* data, const TgaHeader& h) : data_(data), h_(h) {}

    void Next(std::uint32_t* out, std::size_t n) {
        if (!h_.rle) {
            // Each pixel kind in a loop of its own, so that no branch runs per pixel.
            const std::uint8_t* p = data_;
            if (h_.grey)
                for (std::size_t i = 0; i < n; ++i, p += 1) out[i] = Argb(0xFF, p[0], p[0], p[0]);
            else if (h_.pixelBytes == 3)
                for (std::size_t i = 0; i < n; ++i, p += 3) out[i] = Argb(0xFF, p[2], p[1], p[0]);
            else if (h_.alpha)
                for (std::size_t i = 0; i < n; ++i, p += 4) out[i] = Argb(p[3], p[2], p[1], p[0]);
            else
                for (std::size_t i = 0; i < n; ++i, p += 4) out[i] = Argb(0xFF, p[2], p[1], p[0]);
            data_ = p;
            return;
        }
        for (std::size_t i = 0; i < n;) {
            if (left_ == 0) {
                const std::uint8_t packet = *data_++;
                left_ = (packet & 0x7Fu) + 1;
                repeated_ = packet & 0x80;
                if (repeated_) {
                    pixel_ = Pixel(data_, h_);
                    data_ += h_.pixelBytes;
                }
            }
            const std::size_t take = std::min(left_, n - i);
            if (repeated_) {
                std::fill_n(out + i, take, pixel_);
            } else {
                for (std::size_t k = 0; k < take; ++k, data_ += h_.pixelBytes)
                    out[i + k] = Pixel(data_, h_);
            }
            i += take;
            left_ -= take;
        }
    }

private:
    const std::uint8_t* data_;
    const TgaHeader& h_;
    std::size_t left_ = 0;  // of the current packet
    bool repeated_ = false;
    std::uint32_t pixel_ = 0;
};

}  // namespace

std::optional<Size> TgaSize(Bytes bytes) {
    const auto h = ReadHeader(bytes);
    if (!h || !DataFits(bytes, *h)) return std::nullopt;
    return h->size;
}

std::optional<Image> TgaDecode(Bytes bytes, Size target) {
    const auto h = ReadHeader(bytes);
    if (!h || !DataFits(bytes, *h)) return std::nullopt;
    const std::size_t width = std::size_t(h->size.width), height = std::size_t(h->size.height);
    const std::size_t factor = std::size_t(WholeFactor(h->size, target));
    const std::size_t outWidth = width / factor;
    Image image = Blank({static_cast<int>(outWidth), static_cast<int>(height / factor)});
    // Each block's sums, alpha and the colours weighted by it, as Scale
    // weighs them: a transparent pixel lends its block no colour. In 32 bits
    // for blocks of up to 256 x 256 pixels.
    struct Sum {
        std::uint32_t a = 0, r = 0, g = 0, b = 0;
    };
    std::vector<Sum> sums(factor > 1 ? image.pixels.size() : 0);
    std::vector<std::uint32_t> row(width);
    PixelReader pixels(bytes.data() + h->dataAt, *h);
    // Row by row in file order, each put where the origin bits say it belongs.
    for (std::size_t y = 0; y < height; ++y) {
        pixels.Next(row.data(), width);
        if (h->rightToLeft) std::reverse(row.begin(), row.end());
        const std::size_t shown = h->topDown ? y : height - 1 - y;
        if (factor == 1) {
            std::copy(row.begin(), row.end(), image.pixels.begin() + std::ptrdiff_t(shown * width));
            continue;
        }
        Sum* block = sums.data() + shown / factor * outWidth;
        for (std::size_t x = 0; x < width; x += factor, ++block) {
            // Summed here first: the row and the sums are both of 32-bit
            // numbers, which the compiler must otherwise take to overlap.
            Sum sum;
            for (std::size_t k = x; k < x + factor; ++k) {
                const std::uint32_t pixel = row[k], alpha = pixel >> 24;
                sum.a += alpha;
                sum.r += alpha * (pixel >> 16 & 0xFF);
                sum.g += alpha * (pixel >> 8 & 0xFF);
                sum.b += alpha * (pixel & 0xFF);
            }
            block->a += sum.a;
            block->r += sum.r;
            block->g += sum.g;
            block->b += sum.b;
        }
    }
    if (factor > 1) {
        // Each rounded to the nearest, as Scale rounds; no alpha left, no
        // colour. The quotients by way of a reciprocal in double precision,
        // one division rather than four: the sums are below 2^32, so no
        // quotient comes within the product's error of a whole number it
        // does not reach.
        const auto area = static_cast<std::uint32_t>(factor * factor);
        const double perArea = 1.0 / area;
        for (std::size_t i = 0; i < sums.size(); ++i) {
            const Sum& sum = sums[i];
            const auto alpha = static_cast<std::uint32_t>((sum.a + area / 2) * perArea);
            if (alpha == 0) {
                image.pixels[i] = 0;
                continue;
            }
            const double perAlpha = 1.0 / sum.a;
            auto colour = [&](std::uint32_t c) {
                return static_cast<std::uint32_t>((c + sum.a / 2) * perAlpha);
            };
            image.pixels[i] = Argb(alpha, colour(sum.r), colour(sum.g), colour(sum.b));
        }
    }
    NoteAlpha(image);
    return image;
}

}  // namespace zmi::picture::detail
