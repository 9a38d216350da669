// A module's own texts, wide as the registry and the shell take them: its
// table's strings and its file's path. Text between wide and ANSI is
// win/text.h's.
#pragma once

#include <windows.h>

#include <string>

namespace zmi::win::com {

// A string of the module's table, wide.
std::wstring LoadResStringW(HMODULE module, unsigned id);
// The full path of a module's file in its long form.
std::wstring ModuleFileName(HMODULE module);

}  // namespace zmi::win::com
