/*
 * Writes a code point as UTF-8 bytes and reads one sequence back with full checks, keeping no
 * state between calls.
 */
#include "text/encoding.h"

namespace zmi::text {

void AppendUtf8(std::string& out, char32_t point) {
    const auto Byte = [&out](char32_t b) {
        out += static_cast<char>(static_cast<unsigned char>(b));
    };
    if (point < 0x80) {
        Byte(point);
    } else if (point < 0x800) {
        // U+00E9 gives 0xE9 >> 6 = 3 and 0xE9 & 0x3F = 0x29, so the bytes are C3 A9.
        Byte(0xC0 | (point >> 6));
        Byte(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        Byte(0xE0 | (point >> 12));
        Byte(0x80 | ((point >> 6) & 0x3F));
        Byte(0x80 | (point & 0x3F));
    } else {
        Byte(0xF0 | (point >> 18));
        Byte(0x80 | ((point >> 12) & 0x3F));
        Byte(0x80 | ((point >> 6) & 0x3F));
        Byte(0x80 | (point & 0x3F));
    }
}

// `at` must lie inside the text, as its first byte is read unchecked. `point` may hold a partial
// value when the answer is 0.
std::size_t Utf8SequenceAt(std::string_view text, std::size_t at, char32_t& point) {
    const auto c = static_cast<unsigned char>(text[at]);
    std::size_t n = 0;
    char32_t least = 0;
    if (c < 0x80) {
        point = c;
        return 1;
    }
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2, least = 0x80, point = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3, least = 0x800, point = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4, least = 0x10000, point = c & 0x07;
    } else {
        return 0;
    }
    if (text.size() - at < n) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const auto t = static_cast<unsigned char>(text[at + k]);
        if ((t & 0xC0) != 0x80) return 0;
        point = (point << 6) | (t & 0x3F);
    }
    // E0 80 80 passes the loop with point 0, but three bytes must reach at least 0x800, so it is
    // refused here.
    if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 0;
    return n;
}

}  // namespace zmi::text
