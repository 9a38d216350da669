// Texts between the wide form the shell and the registry use and the 8-bit
// form of the system's ANSI code page that the page and the map reader use.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace zmi::win::com {

std::string ToAnsi(std::wstring_view text);
std::wstring FromAnsi(std::string_view text);
// A string of the module's table, wide.
std::wstring LoadResStringW(HMODULE module, unsigned id);
// The full path of a module's file in its long form.
std::wstring ModuleFileName(HMODULE module);

}  // namespace zmi::win::com
