#include "picture/formats.h"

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

}  // namespace

std::optional<Size> TgaSize(Bytes bytes) {
    const auto h = ReadHeader(bytes);
    if (!h || !DataFits(bytes, *h)) return std::nullopt;
    return h->size;
}

std::optional<Image> TgaDecode(Bytes bytes) {
    const auto h = ReadHeader(bytes);
    if (!h || !DataFits(bytes, *h)) return std::nullopt;
    Image image = Blank(h->size);
    const std::size_t width = std::size_t(h->size.width), height = std::size_t(h->size.height);
    // Pixels in file order, each put where the origin bits say it belongs.
    auto put = [&](std::size_t index, std::uint32_t pixel) {
        std::size_t x = index % width, y = index / width;
        if (!h->topDown) y = height - 1 - y;
        if (h->rightToLeft) x = width - 1 - x;
        image.pixels[y * width + x] = pixel;
    };
    const std::uint8_t* data = bytes.data() + h->dataAt;
    const std::size_t count = width * height;
    if (!h->rle) {
        for (std::size_t i = 0; i < count; ++i) put(i, Pixel(data + i * h->pixelBytes, *h));
    } else {
        // RlePacketsFit has checked every packet.
        for (std::size_t i = 0; i < count;) {
            const std::uint8_t packet = *data++;
            const std::size_t n = (packet & 0x7Fu) + 1;
            if (packet & 0x80) {
                const std::uint32_t pixel = Pixel(data, *h);
                data += h->pixelBytes;
                for (std::size_t k = 0; k < n; ++k) put(i++, pixel);
            } else {
                for (std::size_t k = 0; k < n; ++k, data += h->pixelBytes)
                    put(i++, Pixel(data, *h));
            }
        }
    }
    NoteAlpha(image);
    return image;
}

}  // namespace zmi::picture::detail
