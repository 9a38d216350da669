// The tool is one static binary, and glibc's iconv would need its converters
// loaded from the system at run time: the pages are tables of its own instead.
#include "text/encoding.h"
#include "text/posix/codepages.h"

#include <array>
#include <vector>

namespace zmi::text {

namespace {

// The code point of each byte from 0x80 of the page.
std::array<char16_t, 128> Upper(const codepages::Page& page) {
    std::array<char16_t, 128> upper{};
    for (std::size_t i = 0; i < upper.size(); ++i) upper[i] = static_cast<char16_t>(0x80 + i);
    for (const char16_t* run = page.runs; *run != 0;) {
        const std::size_t first = run[0] - 0x80u, count = run[1];
        run += 2;
        for (std::size_t i = 0; i < count; ++i) upper[first + i] = *run++;
    }
    return upper;
}

}  // namespace

std::optional<Codepage> Codepage::Numbered(unsigned number) {
    if (number == 65001) return Codepage(number, nullptr);
    // Each page whole, made once for every thread that asks.
    static const auto tables = [] {
        std::vector<std::array<char16_t, 128>> made;
        for (std::size_t k = 0; k < codepages::kPageCount; ++k)
            made.push_back(Upper(codepages::kPages[k]));
        return made;
    }();
    for (std::size_t k = 0; k < codepages::kPageCount; ++k)
        if (codepages::kPages[k].number == number) return Codepage(number, &tables[k]);
    return std::nullopt;
}

Codepage Codepage::Default() {
    return *Numbered(1252);
}

std::string Codepage::Utf8(std::string_view bytes) const {
    // UTF-8 stays as it is; what is not well formed in it is escaped on the way out.
    if (!upper_) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80)
            out += ch;
        else
            AppendUtf8(out, (*upper_)[c - 0x80]);
    }
    return out;
}

}  // namespace zmi::text
