/*
 * Reads strings and raw data out of a module's resources and puts numbers into the strings. A
 * counted text takes two lookups in the same table: the first brings the language whose plural
 * rule picks one of the ids, the second the text that is then formatted. A missing string gives an
 * empty or fallback text, but missing data raises std::runtime_error.
 */
#include "win/resources.h"

#include "mapinfo/strings.h"
#include "text/plural.h"
#include "win/text.h"

#include <stdexcept>

namespace zmi::win {

std::string LoadResString(HMODULE module, unsigned id) {
    std::string text(1024, '\0');
    // The size passed counts the closing null, so a text of more than 1023 bytes is cut.
    const int n = ::LoadStringA(module, id, text.data(), static_cast<int>(text.size()));
    text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return text;
}

std::wstring LoadText(HMODULE module, unsigned id, std::string_view fallback) {
    // Asked for with a zero length, the system answers a pointer into the
    // resource itself, so no text is ever cut.
    const wchar_t* text = nullptr;
    const int n = ::LoadStringW(module, id, reinterpret_cast<wchar_t*>(&text), 0);
    // Strings in the resource have no closing null, so the copy must go by n.
    if (n > 0 && text) return std::wstring(text, static_cast<std::size_t>(n));
    return WideFromAnsi(fallback);
}

std::wstring FormatNumber(std::wstring_view format, long long number) {
    std::wstring text;
    for (std::size_t i = 0; i < format.size(); ++i) {
        // A '%' that ends the format is kept, so ++i below stays in range. With 5, "%d of 100%%"
        // becomes "5 of 100%".
        if (format[i] != L'%' || i + 1 == format.size()) {
            text += format[i];
            continue;
        }
        switch (format[++i]) {
            case L'd': text += std::to_wstring(number); break;
            default: text += format[i]; break;
        }
    }
    return text;
}

std::wstring PluralText(HMODULE module, const PluralIds& ids, long long count) {
    const std::string language = AnsiFromWide(LoadText(module, strings::SPluralRuleId));
    unsigned id = ids.other;
    switch (text::PluralFormOf(language, count)) {
        case text::PluralForm::One: id = ids.one; break;
        case text::PluralForm::Few: id = ids.few; break;
        case text::PluralForm::Many: id = ids.many; break;
        case text::PluralForm::Other: break;
    }
    return FormatNumber(LoadText(module, id), count);
}

std::wstring CountText(HMODULE module, int count) {
    return PluralText(
        module,
        {strings::SCountOneId, strings::SCountFewId, strings::SCountManyId, strings::SCountOtherId},
        count);
}

std::span<const std::uint8_t> LoadData(HMODULE module, std::string_view name) {
    // FindResourceA needs a closing null, which a string_view does not promise.
    const std::string key(name);
    const HRSRC found = ::FindResourceA(module, key.c_str(), MAKEINTRESOURCEA(10));
    const HGLOBAL loaded = found ? ::LoadResource(module, found) : nullptr;
    const void* data = loaded ? ::LockResource(loaded) : nullptr;
    if (!data) throw std::runtime_error("Resource " + key + " not found");
    return {static_cast<const std::uint8_t*>(data), ::SizeofResource(module, found)};
}

}  // namespace zmi::win
