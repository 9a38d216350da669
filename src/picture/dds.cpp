#include "picture/dxt.h"
#include "picture/formats.h"

#include <algorithm>
#include <bit>

namespace zmi::picture::detail {
namespace {

constexpr std::size_t kDataAt = 128;
constexpr std::uint32_t kHasLevelCount = 0x20000;
constexpr std::uint32_t kFourCc = 0x4;
constexpr std::uint32_t kHasAlphaPixels = 0x1;

// The first character lands in the lowest byte, as Le32 reads it from the file: "DXT1" becomes
// 0x31545844.
constexpr std::uint32_t FourCc(const char (&s)[5]) {
    return std::uint32_t(std::uint8_t(s[0])) | std::uint32_t(std::uint8_t(s[1])) << 8 |
           std::uint32_t(std::uint8_t(s[2])) << 16 | std::uint32_t(std::uint8_t(s[3])) << 24;
}

// One channel of an uncompressed pixel: where its bits sit and how many.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t max = 0;  // all of its bits set, shifted down; 0 for an absent channel

    // Scales to 0..255, rounding down: 16 in a 5-bit channel gives 16 * 255 / 31 = 131. The
    // product is 64 bits wide because a wide channel times 255 overflows 32.
    std::uint32_t From(std::uint32_t pixel, std::uint32_t absent) const {
        if (max == 0) return absent;
        return static_cast<std::uint32_t>(std::uint64_t{(pixel & mask) >> shift} * 255 / max);
    }
};

// A mask whose bits are not one run describes no pixel layout we know.
std::optional<Channel> ChannelOf(std::uint32_t mask) {
    // Without this, countr_zero would give 32 and the shift below would be undefined.
    if (mask == 0) return Channel{};
    const int shift = std::countr_zero(mask);
    const std::uint32_t bits = mask >> shift;
    // One run of set bits plus 1 shares no bit with itself: 0x3F & 0x40 is 0, while 0xF0F & 0xF10
    // leaves 0xF00 and is refused.
    if ((bits & (bits + 1)) != 0) return std::nullopt;
    return Channel{mask, shift, bits};
}

struct DdsHeader {
    Size size;
    int levels = 1;
    std::optional<Dxt> dxt;      // none: uncompressed
    std::size_t pixelBytes = 0;  // uncompressed only
    Channel r, g, b, a;

    std::size_t LevelBytes(int width, int height) const {
        if (dxt) return DxtLevelBytes(*dxt, width, height);
        return std::size_t(width) * std::size_t(height) * pixelBytes;
    }
};

int MaxLevels(Size size) {
    // Halving the longer side down to 1: 256 has nine levels, and bit_width(256) is 9.
    return std::bit_width(static_cast<unsigned>(std::max(size.width, size.height)));
}

std::optional<DdsHeader> ReadHeader(Bytes b) {
    if (b.size() < kDataAt || Le32(b, 0) != FourCc("DDS ")) return std::nullopt;
    DdsHeader h;
    const std::uint32_t height = Le32(b, 12), width = Le32(b, 16);
    if (!SideFits(width) || !SideFits(height)) return std::nullopt;
    h.size = {static_cast<int>(width), static_cast<int>(height)};
    // Without the flag the count field may hold anything, so it is ignored.
    if (Le32(b, 8) & kHasLevelCount) {
        const std::uint32_t levels = Le32(b, 28);
        if (levels > static_cast<std::uint32_t>(MaxLevels(h.size))) return std::nullopt;
        h.levels = std::max(1, static_cast<int>(levels));
    }
    const std::uint32_t flags = Le32(b, 80);
    if (flags & kFourCc) {
        const std::uint32_t code = Le32(b, 84);
        if (code == FourCc("DXT1"))
            h.dxt = Dxt::Dxt1;
        else if (code == FourCc("DXT3"))
            h.dxt = Dxt::Dxt3;
        else if (code == FourCc("DXT5"))
            h.dxt = Dxt::Dxt5;
        else
            return std::nullopt;
        return h;
    }
    const std::uint32_t bits = Le32(b, 88);
    if (bits != 24 && bits != 32) return std::nullopt;
    h.pixelBytes = bits / 8;
    const auto r = ChannelOf(Le32(b, 92)), g = ChannelOf(Le32(b, 96)), bl = ChannelOf(Le32(b, 100));
    const auto a = ChannelOf(flags & kHasAlphaPixels ? Le32(b, 104) : 0);
    if (!r || !g || !bl || !a) return std::nullopt;
    // A mask past the pixel's bytes would read its neighbour's.
    const std::uint32_t all = r->mask | g->mask | bl->mask | a->mask;
    if (bits == 24 && (all >> 24) != 0) return std::nullopt;
    h.r = *r, h.g = *g, h.b = *bl, h.a = *a;
    return h;
}

// Every level the header counts must be there, not only the first we show.
bool DataFits(Bytes b, const DdsHeader& h) {
    std::size_t need = 0;
    Size level = h.size;
    for (int i = 0; i < h.levels; ++i) {
        need += h.LevelBytes(level.width, level.height);
        level = {std::max(1, level.width / 2), std::max(1, level.height / 2)};
    }
    // The subtraction cannot wrap, because ReadHeader has refused anything shorter than kDataAt.
    return b.size() - kDataAt >= need;
}

// The header, provided the file holds all that it promises.
std::optional<DdsHeader> SoundHeader(Bytes b) {
    auto h = ReadHeader(b);
    if (h && !DataFits(b, *h)) h.reset();
    return h;
}

}  // namespace

std::optional<Size> DdsSize(Bytes bytes) {
    if (const auto h = SoundHeader(bytes)) return h->size;
    return std::nullopt;
}

std::optional<Image> DdsDecode(Bytes bytes) {
    const auto h = SoundHeader(bytes);
    if (!h) return std::nullopt;
    return DecodeLevel(
        h->size, h->dxt, bytes.subspan(kDataAt), h->pixelBytes, [&h](const std::uint8_t* p) {
            std::uint32_t pixel = p[0] | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16;
            if (h->pixelBytes == 4) pixel |= std::uint32_t{p[3]} << 24;
            return Argb(h->a.From(pixel, 0xFF), h->r.From(pixel, 0), h->g.From(pixel, 0),
                        h->b.From(pixel, 0));
        });
}

}  // namespace zmi::picture::detail
