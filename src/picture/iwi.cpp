#include "picture/dxt.h"
#include "picture/formats.h"

#include <algorithm>

namespace zmi::picture::detail {
namespace {

constexpr std::size_t kHeaderBytes = 28;
// Of the usage flags: "no mip maps", whatever else is set beside it.
constexpr std::uint8_t kNoMipMaps = 0x02;

// The order matters: IsDxt compares against Dxt1, and LevelBytes indexes its table with the values
// before it.
enum class Layout { Argb8, Rgb8, Argb4, A8, Dxt1, Dxt3, Dxt5 };

struct IwiHeader {
    Size size;
    Layout layout = Layout::Argb8;
    bool oneLevel = false;

    // Of DXT blocks, or of pixels where none.
    std::optional<Dxt> Blocks() const {
        switch (layout) {
            case Layout::Dxt1: return Dxt::Dxt1;
            case Layout::Dxt3: return Dxt::Dxt3;
            case Layout::Dxt5: return Dxt::Dxt5;
            default: return std::nullopt;
        }
    }
    std::size_t PixelBytes() const {
        static constexpr std::size_t kPixelBytes[] = {4, 3, 2, 1};
        return kPixelBytes[static_cast<int>(layout)];
    }
    std::size_t LevelBytes(int width, int height) const {
        if (const auto blocks = Blocks()) return DxtLevelBytes(*blocks, width, height);
        return std::size_t(width) * std::size_t(height) * PixelBytes();
    }
};

std::optional<Layout> LayoutOf(std::uint8_t format) {
    switch (format) {
        case 0x01: return Layout::Argb8;
        case 0x02: return Layout::Rgb8;
        case 0x03: return Layout::Argb4;
        case 0x04: return Layout::A8;
        case 0x0B: return Layout::Dxt1;
        case 0x0C: return Layout::Dxt3;
        case 0x0D: return Layout::Dxt5;
        default: return std::nullopt;
    }
}

std::optional<IwiHeader> ReadHeader(Bytes b) {
    if (b.size() < kHeaderBytes || b[0] != 'I' || b[1] != 'W' || b[2] != 'i') return std::nullopt;
    // Version 6 files are read as version 5's: the full level is at the end
    // whatever lies between.
    if (b[3] != 5 && b[3] != 6) return std::nullopt;
    const auto layout = LayoutOf(b[4]);
    if (!layout || !SideFits(Le16(b, 6)) || !SideFits(Le16(b, 8))) return std::nullopt;
    // The four 32-bit fields at 12, 16, 20 and 24 are only checked not to exceed the file's size;
    // decoding does not use them.
    for (std::size_t at = 12; at < kHeaderBytes; at += 4)
        if (Le32(b, at) > b.size()) return std::nullopt;
    IwiHeader h;
    h.size = {static_cast<int>(Le16(b, 6)), static_cast<int>(Le16(b, 8))};
    h.layout = *layout;
    h.oneLevel = (b[5] & kNoMipMaps) != 0;
    return h;
}

// A file that claims a chain of levels must hold all of them, down to 1x1.
bool DataFits(Bytes b, const IwiHeader& h) {
    std::size_t need = h.LevelBytes(h.size.width, h.size.height);
    if (!h.oneLevel) {
        // For Argb8 at 4x2 the levels take 32, 8 and 4 bytes, 44 in all. A side that reaches 1
        // stays there while the other goes on halving.
        for (Size level = h.size; level.width > 1 || level.height > 1;) {
            level = {std::max(1, level.width / 2), std::max(1, level.height / 2)};
            need += h.LevelBytes(level.width, level.height);
        }
    }
    // Cannot wrap below zero, since ReadHeader has refused files shorter than the header.
    return b.size() - kHeaderBytes >= need;
}

std::uint32_t Pixel(const std::uint8_t* p, Layout layout) {
    switch (layout) {
        case Layout::Argb8: return Argb(p[3], p[2], p[1], p[0]);
        case Layout::Rgb8: return Argb(0xFF, p[2], p[1], p[0]);
        case Layout::Argb4: {
            const std::uint32_t v = p[0] | std::uint32_t{p[1]} << 8;
            // Times 17 spreads 0 to 15 evenly over 0 to 255: 8 becomes 136, 15 becomes 255.
            return Argb((v >> 12 & 0xF) * 17, (v >> 8 & 0xF) * 17, (v >> 4 & 0xF) * 17,
                        (v & 0xF) * 17);
        }
        // A mask: white, as opaque as it says, so that it shows over the page.
        default: return Argb(p[0], 0xFF, 0xFF, 0xFF);
    }
}

// The header, provided the file holds all that it promises.
std::optional<IwiHeader> SoundHeader(Bytes b) {
    auto h = ReadHeader(b);
    if (h && !DataFits(b, *h)) h.reset();
    return h;
}

}  // namespace

std::optional<Size> IwiSize(Bytes bytes) {
    if (const auto h = SoundHeader(bytes)) return h->size;
    return std::nullopt;
}

std::optional<Image> IwiDecode(Bytes bytes) {
    const auto h = SoundHeader(bytes);
    if (!h) return std::nullopt;
    const Bytes data = bytes.last(h->LevelBytes(h->size.width, h->size.height));
    return DecodeLevel(h->size, h->Blocks(), data, h->Blocks() ? 0 : h->PixelBytes(),
                       [&h](const std::uint8_t* p) { return Pixel(p, h->layout); });
}

}  // namespace zmi::picture::detail
