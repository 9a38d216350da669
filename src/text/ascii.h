// The one letter case the code folds: ASCII's. Only A to Z change; every
// other byte, the letters of UTF-8 and of the code pages among them, stays
// as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zmi::text {

constexpr char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr std::uint8_t LowerAscii(std::uint8_t c) {
    return c >= 'A' && c <= 'Z' ? static_cast<std::uint8_t>(c - 'A' + 'a') : c;
}
// UTF-16 or UTF-32, as the Windows side's names come.
constexpr wchar_t LowerAscii(wchar_t c) {
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}
std::string LowerAscii(std::string_view text);

// Equal but for the case of A to Z.
template <typename Char>
constexpr bool EqualIgnoringCase(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}
constexpr bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    return EqualIgnoringCase<char>(a, b);
}
constexpr bool EqualIgnoringCase(std::wstring_view a, std::wstring_view b) {
    return EqualIgnoringCase<wchar_t>(a, b);
}

}  // namespace zmi::text
