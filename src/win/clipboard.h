#pragma once

#include <windows.h>

#include <string_view>

namespace zmi::win {

// Empties the clipboard and leaves on it this one text, as CF_TEXT with its
// terminating zero. Raises zmi::Exception "Cannot open clipboard" when another
// program holds it.
void SetClipboardText(HWND owner, std::string_view ansiText);

}  // namespace zmi::win
