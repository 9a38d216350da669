// Archives opened the way the shell names them. The plain OpenFileSource of
// zip/source.h is defined here for Windows too.
#pragma once

#include "zip/source.h"

#include <memory>
#include <string>
#include <string_view>

namespace zmi::win {

// Opens a path as the shell gives it, in UTF-16, so that any file name
// opens: names outside the ANSI code page, and names of any length (such a
// path gets the "\\?\" prefix). The message shows the path in the ANSI code page.
std::unique_ptr<zip::ByteSource> OpenFileSourceW(const std::wstring& path);

// Text between UTF-16 and an 8-bit code page (CP_ACP, CP_UTF8, ...); what a
// code page cannot hold comes out as the system's default character.
std::string NarrowFromWide(std::wstring_view text, unsigned codePage);
std::wstring WideFromNarrow(std::string_view text, unsigned codePage);
// UTF-16 text in the system's ANSI code page, as messages show paths.
std::string AnsiFromWide(std::wstring_view text);

// The system's text for an error code, in the ANSI code page, without its
// closing full stop and line end.
std::string SystemText(unsigned long error);

}  // namespace zmi::win
