#include "picture/picture.h"

#include "picture/formats.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <stdexcept>

namespace zmi::picture {

std::size_t CheckedArea(int width, int height, std::size_t bytesPerPixel, int maxSide) {
    if (width < 1 || height < 1 || width > maxSide || height > maxSide)
        throw std::length_error("A picture's side is beyond the limit");
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    if (std::size_t(width) > std::numeric_limits<std::size_t>::max() / std::size_t(height) ||
        bytesPerPixel > std::numeric_limits<std::size_t>::max() / pixels)
        throw std::length_error("A picture too large for this system");
    return pixels * bytesPerPixel;
}

namespace detail {

Image Blank(Size size) {
    Image image;
    image.pixels.resize(CheckedArea(size.width, size.height, sizeof(std::uint32_t)) /
                        sizeof(std::uint32_t));
    image.width = size.width;
    image.height = size.height;
    return image;
}

void NoteAlpha(Image& image) {
    image.hasAlpha =
        std::ranges::any_of(image.pixels, [](std::uint32_t p) { return (p >> 24) != 0xFF; });
}

}  // namespace detail

std::string_view FormatName(Format format) {
    switch (format) {
        case Format::Jpeg: return "jpeg";
        case Format::Tga: return "tga";
        case Format::Dds: return "dds";
        case Format::Iwi: return "iwi";
    }
    return "?";
}

std::optional<Size> ReadSize(Format format, std::span<const std::uint8_t> bytes) {
    try {
        switch (format) {
            case Format::Jpeg: return detail::JpegSize(bytes);
            case Format::Tga: return detail::TgaSize(bytes);
            case Format::Dds: return detail::DdsSize(bytes);
            case Format::Iwi: return detail::IwiSize(bytes);
        }
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

int JpegEighths(Size size, Size target) {
    for (int eighths = 1; eighths < 8; ++eighths) {
        const Size scaled = JpegScaled(size, eighths);
        if (scaled.width >= target.width && scaled.height >= target.height) return eighths;
    }
    return 8;
}

Size JpegScaled(Size size, int eighths) {
    // Sides of at most kMaxSide: no product here comes near overflowing.
    return {(size.width * eighths + 7) / 8, (size.height * eighths + 7) / 8};
}

int WholeFactor(Size size, Size target) {
    if (target.width < 1 || target.height < 1 || size.width % target.width != 0 ||
        size.height % target.height != 0)
        return 1;
    const int factor = size.width / target.width;
    return factor == size.height / target.height && factor <= 256 ? factor : 1;
}

std::optional<Image> DecodeFor(Format format, std::span<const std::uint8_t> bytes, Size target) {
    try {
        switch (format) {
            case Format::Jpeg: {
                // Libraries differ in what they make of a file cut short (some
                // fill the rest grey), and not all of them can be told to stop
                // after so many scans; none is given such a file.
                const auto size = detail::JpegSize(bytes);
                if (!size) return std::nullopt;
                const Size least = {std::clamp(target.width, 1, size->width),
                                    std::clamp(target.height, 1, size->height)};
                auto image = DecodeJpeg(bytes, *size, least);
                if (!image || image->width < least.width || image->width > size->width ||
                    image->height < least.height || image->height > size->height ||
                    image->pixels.size() != std::size_t(image->width) * std::size_t(image->height))
                    return std::nullopt;
                return image;
            }
            case Format::Tga: return detail::TgaDecode(bytes, target);
            case Format::Dds: return detail::DdsDecode(bytes);
            case Format::Iwi: return detail::IwiDecode(bytes);
        }
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

std::optional<Image> Decode(Format format, std::span<const std::uint8_t> bytes) {
    // No target is larger than the largest picture: every side decodes whole.
    return DecodeFor(format, bytes, {kMaxSide, kMaxSide});
}

namespace {

// What one pixel of a resampled row or column is made of.
struct Tap {
    int from;
    float weight;
};

struct Taps {
    std::vector<std::size_t> start;  // each destination's taps: [start[i], start[i + 1])
    std::vector<Tap> taps;
};

Taps TapsFor(int from, int to) {
    Taps t;
    t.start.reserve(std::size_t(to) + 1);
    const double ratio = double(from) / to;
    for (int i = 0; i < to; ++i) {
        t.start.push_back(t.taps.size());
        if (to > from) {
            // Enlarging: between the two nearest centres.
            const double centre = std::clamp((i + 0.5) * ratio - 0.5, 0.0, double(from - 1));
            const int left = static_cast<int>(centre);
            const double f = centre - left;
            t.taps.push_back({left, static_cast<float>(1 - f)});
            if (left + 1 < from) t.taps.push_back({left + 1, static_cast<float>(f)});
        } else {
            // Shrinking (or the same size): each source pixel by how much of it
            // the destination pixel covers.
            const double begin = i * ratio, end = (i + 1) * ratio;
            const int last = std::min(from, static_cast<int>(std::ceil(end)));
            for (int s = static_cast<int>(begin); s < last; ++s) {
                const double cover = std::min(end, s + 1.0) - std::max(begin, double(s));
                if (cover > 0) t.taps.push_back({s, static_cast<float>(cover / ratio)});
            }
        }
    }
    t.start.push_back(t.taps.size());
    return t;
}

// What std::lround gives for 0 to 255, halves away from zero, without its
// library call for each channel of each pixel: the fraction is exact.
std::uint32_t Round(float v) {
    const auto whole = static_cast<std::uint32_t>(v);
    return whole + (v - static_cast<float>(whole) >= 0.5f ? 1 : 0);
}

// Alpha, then the colours multiplied by it, so that a transparent pixel
// weighs nothing in its neighbours' colour.
struct Premultiplied {
    float a = 0, r = 0, g = 0, b = 0;

    static Premultiplied Of(std::uint32_t p) {
        const float a = float(p >> 24);
        return {a, a * float(p >> 16 & 0xFF), a * float(p >> 8 & 0xFF), a * float(p & 0xFF)};
    }
    void Add(const Premultiplied& o, float w) {
        a += o.a * w;
        r += o.r * w;
        g += o.g * w;
        b += o.b * w;
    }
    std::uint32_t Straight() const {
        const std::uint32_t alpha = Round(std::clamp(a, 0.0f, 255.0f));
        if (alpha == 0) return 0;
        auto colour = [this](float c) { return Round(std::clamp(c / a, 0.0f, 255.0f)); };
        return alpha << 24 | colour(r) << 16 | colour(g) << 8 | colour(b);
    }
};

}  // namespace

Image Scale(const Image& image, int width, int height) {
    width = std::max(1, width);
    height = std::max(1, height);
    Image out = detail::Blank({width, height});
    if (image.width < 1 || image.height < 1 || image.width > kMaxSide || image.height > kMaxSide ||
        image.pixels.size() < CheckedArea(image.width, image.height, 1)) {
        out.hasAlpha = true;
        return out;
    }
    const std::size_t w = std::size_t(width);
    const Taps across = TapsFor(image.width, width), down = TapsFor(image.height, height);
    // Rows first, each source row at the new width, then down the columns.
    // A destination row's taps are source rows in order, and the next one's
    // begin where these end (shrinking) or one further on (enlarging): two
    // source rows at the new width are all that is ever needed at once.
    std::vector<Premultiplied> across2(2 * w), sums(w);
    int held[2] = {-1, -1};
    // Each source pixel premultiplied once, rather than once for every tap
    // that reaches it.
    const std::size_t sourceWidth = std::size_t(image.width);
    std::vector<Premultiplied> source(sourceWidth);
    auto acrossRow = [&](int y) -> const Premultiplied* {
        Premultiplied* row = across2.data() + std::size_t(y & 1) * w;
        if (held[y & 1] == y) return row;
        held[y & 1] = y;
        const std::uint32_t* pixels = image.pixels.data() + std::size_t(y) * sourceWidth;
        for (std::size_t x = 0; x < sourceWidth; ++x) source[x] = Premultiplied::Of(pixels[x]);
        for (std::size_t x = 0; x < w; ++x) {
            Premultiplied sum;
            for (std::size_t t = across.start[x]; t < across.start[x + 1]; ++t)
                sum.Add(source[std::size_t(across.taps[t].from)], across.taps[t].weight);
            row[x] = sum;
        }
        return row;
    };
    for (std::size_t y = 0; y < std::size_t(height); ++y) {
        std::fill(sums.begin(), sums.end(), Premultiplied{});
        for (std::size_t t = down.start[y]; t < down.start[y + 1]; ++t) {
            const Premultiplied* row = acrossRow(down.taps[t].from);
            const float weight = down.taps[t].weight;
            for (std::size_t x = 0; x < w; ++x) sums[x].Add(row[x], weight);
        }
        for (std::size_t x = 0; x < w; ++x) out.pixels[y * w + x] = sums[x].Straight();
    }
    detail::NoteAlpha(out);
    return out;
}

}  // namespace zmi::picture
