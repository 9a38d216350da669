#include "picture/formats.h"

namespace zmi::picture::detail {
namespace {

std::uint32_t Be16(Bytes b, std::size_t at) {
    return std::uint32_t{b[at]} << 8 | b[at + 1];
}

// Start-of-frame markers: C0 to CF but for the tables (C4, CC) and the
// reserved C8.
bool IsFrame(std::uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool HasMarkerLength(std::uint8_t marker) {
    return !(marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7));
}

// The coded data cannot hold FF D9 other than as the marker: an FF in it is
// always followed by 00 or a restart marker.
bool ReachesEnd(Bytes b, std::size_t from) {
    for (std::size_t i = from; i + 1 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == 0xD9) return true;
    return false;
}

}  // namespace

std::optional<JpegLayout> ReadJpegLayout(Bytes b) {
    if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) return std::nullopt;
    std::optional<JpegLayout> layout;
    for (std::size_t at = 2;;) {
        // Decoders step over stray bytes between segments, and so do we;
        // any number of FF may precede a marker.
        while (at < b.size() && b[at] != 0xFF) ++at;
        while (at < b.size() && b[at] == 0xFF) ++at;
        if (at >= b.size()) return layout;
        const std::uint8_t marker = b[at++];
        if (marker == 0xD9) return layout;
        if (!HasMarkerLength(marker)) continue;
        if (b.size() - at < 2) return layout;
        const std::size_t length = Be16(b, at);
        if (length < 2 || b.size() - at < length) return layout;
        if (IsFrame(marker) && !layout) {
            if (length < 8) return std::nullopt;
            const std::uint32_t height = Be16(b, at + 3), width = Be16(b, at + 5);
            // A height of 0 is given later in the scan, which we do not follow.
            if (!SideFits(width) || !SideFits(height)) return std::nullopt;
            layout = JpegLayout{{static_cast<int>(width), static_cast<int>(height)}};
        }
        if (marker == 0xDA) {
            if (layout) layout->complete = ReachesEnd(b, at + length);
            return layout;
        }
        at += length;
    }
}

}  // namespace zmi::picture::detail
