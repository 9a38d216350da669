#include "picture/formats.h"

#include <cstring>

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

bool IsRestart(std::uint8_t marker) {
    return marker >= 0xD0 && marker <= 0xD7;
}

bool HasMarkerLength(std::uint8_t marker) {
    return !(marker == 0x01 || marker == 0xD8 || IsRestart(marker));
}

// Where the coded data that starts at `from` ends: at the next marker. In the
// data an FF is always followed by 00 or a restart marker, so no other marker
// bytes can hide in it.
std::size_t EndOfScan(Bytes b, std::size_t from) {
    for (std::size_t at = from; at < b.size();) {
        const void* ff = std::memchr(b.data() + at, 0xFF, b.size() - at);
        if (!ff) break;
        at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(ff) - b.data());
        if (at + 1 < b.size() && (b[at + 1] == 0x00 || IsRestart(b[at + 1]))) {
            at += 2;
            continue;
        }
        return at;
    }
    return b.size();
}

}  // namespace

// Every segment and every scan to the end-of-image marker, as a decoder would
// go, but reading no coded data: a file the walk does not reach the end of, or
// that takes more passes than any level shot, is given to no decoder.
std::optional<Size> JpegSize(Bytes b) {
    if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) return std::nullopt;
    std::optional<Size> size;
    int scans = 0;
    for (std::size_t at = 2;;) {
        // Decoders step over stray bytes between segments, and so do we;
        // any number of FF may precede a marker.
        while (at < b.size() && b[at] != 0xFF) ++at;
        while (at < b.size() && b[at] == 0xFF) ++at;
        if (at >= b.size()) return std::nullopt;
        const std::uint8_t marker = b[at++];
        if (marker == 0xD9) return scans > 0 ? size : std::nullopt;
        if (!HasMarkerLength(marker)) continue;
        if (b.size() - at < 2) return std::nullopt;
        const std::size_t length = Be16(b, at);
        if (length < 2 || b.size() - at < length) return std::nullopt;
        if (IsFrame(marker) && !size) {
            if (length < 8) return std::nullopt;
            const std::uint32_t height = Be16(b, at + 3), width = Be16(b, at + 5);
            // A height of 0 is given later in the scan, which we do not follow.
            if (!SideFits(width) || !SideFits(height)) return std::nullopt;
            size = Size{static_cast<int>(width), static_cast<int>(height)};
        }
        if (marker == 0xDA) {
            if (!size || ++scans > kMaxScans) return std::nullopt;
            at = EndOfScan(b, at + length);
            continue;
        }
        at += length;
    }
}

}  // namespace zmi::picture::detail
