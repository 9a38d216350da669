/*
 * Converts text between UTF-16 and 8-bit code pages and shapes failure messages. Each conversion
 * calls the system twice, first with no buffer to learn the length, then to fill a string of that
 * length; a length of 0 or less gives an empty string. The functions share no state.
 */
#include "win/text.h"

#include <windows.h>

namespace zmi::win {

std::string NarrowFromWide(std::wstring_view text, unsigned codePage) {
    if (text.empty()) return {};
    const int wide = static_cast<int>(text.size());
    const int n =
        ::WideCharToMultiByte(codePage, 0, text.data(), wide, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        ::WideCharToMultiByte(codePage, 0, text.data(), wide, out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring WideFromNarrow(std::string_view text, unsigned codePage) {
    if (text.empty()) return {};
    const int bytes = static_cast<int>(text.size());
    const int n = ::MultiByteToWideChar(codePage, 0, text.data(), bytes, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) ::MultiByteToWideChar(codePage, 0, text.data(), bytes, out.data(), n);
    return out;
}

std::string AnsiFromWide(std::wstring_view text) {
    return NarrowFromWide(text, CP_ACP);
}

std::wstring WideFromAnsi(std::string_view text) {
    return WideFromNarrow(text, CP_ACP);
}

std::string SystemText(unsigned long error) {
    char* text = nullptr;
    // ALLOCATE_BUFFER makes the system store its own buffer's address in text, hence the cast and
    // the LocalFree below.
    const DWORD n = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string s = n ? std::string(text, n) : "System error " + std::to_string(error);
    if (text) ::LocalFree(text);
    // "Access is denied.\r\n" loses its last three characters, one per turn.
    while (!s.empty() &&
           (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '.'))
        s.pop_back();
    return s;
}

std::string ErrorText(std::string_view message) {
    std::string text(message);
    // '!' (0x21) sorts below '.' (0x2E) and gets no stop; without the cast, a byte from 0x80 up
    // could be negative and miss its own.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
    return text;
}

std::wstring ErrorText(std::wstring_view message) {
    std::wstring text(message);
    if (!text.empty() && text.back() > L'.') text += L'.';
    return text;
}

}  // namespace zmi::win
