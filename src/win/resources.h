// The module's own resources: strings of its string table and raw data.
#pragma once

#include <windows.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zmi::win {

// A string of the table, as 8-bit text in the system's ANSI code page.
std::string LoadResString(HMODULE module, unsigned id);
// A string of the table as the user reads it: wide, from the table of the
// user's language where the module has one, else from the English one
// (Windows' own choice of the resource's language); the fallback, in
// English, where the module's table has no such string.
std::wstring LoadText(HMODULE module, unsigned id, std::string_view fallback = {});

// A text of the table with its "%d" replaced by the number ("%%" is "%").
std::wstring FormatNumber(std::wstring_view format, long long number);
// The ids of one counted text's forms in the table, one per plural form.
struct PluralIds {
    unsigned one, few, many, other;
};
// The counted text in the plural form that the table's language takes for
// the count (the table names its language, whose rule picks the form), its
// "%d" replaced by the count; empty where the table has no such text.
std::wstring PluralText(HMODULE module, const PluralIds& ids, long long count);
// "Contains N maps", so picked.
std::wstring CountText(HMODULE module, int count);

// An RCDATA resource by name; it lives as long as the module.
std::span<const std::uint8_t> LoadData(HMODULE module, std::string_view name);

}  // namespace zmi::win
