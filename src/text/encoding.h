// What makes every byte mapinfo prints UTF-8: archive texts converted from
// their code page once read, and every text checked on its way out.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zmi::text {

// The code page of the archives' 8-bit texts (map names, entry names), which
// the archives do not record.
class Codepage {
public:
    // The page of that Windows number (1252, 1251, 65001, ...), where the
    // tool on this system knows it: on POSIX the single-byte pages of its
    // own tables and UTF-8; on Windows any the system has.
    static std::optional<Codepage> Numbered(unsigned number);
    // On POSIX Windows-1252, the games' Western editions'; on Windows the
    // system's ANSI code page, in which the page reads them.
    static Codepage Default();

    std::string Utf8(std::string_view bytes) const;
    unsigned number() const { return number_; }

private:
    Codepage(unsigned number, const std::array<char16_t, 128>* upper)
        : number_(number), upper_(upper) {}
    unsigned number_;
    // POSIX: the code points of the bytes from 0x80; none for UTF-8.
    const std::array<char16_t, 128>* upper_;
};

void AppendUtf8(std::string& out, char32_t point);

// The length of the well-formed UTF-8 sequence that starts at `at` (no
// overlong form, no surrogate, nothing past U+10FFFF), 0 where none does;
// its code point in `point`.
std::size_t Utf8SequenceAt(std::string_view text, std::size_t at, char32_t& point);

}  // namespace zmi::text
