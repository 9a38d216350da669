// Archives opened the way the shell names them. The plain OpenFileSource of
// zip/source.h is defined here for Windows too.
#pragma once

#include "zip/source.h"

#include <memory>
#include <string>

namespace zmi::win {

// Opens a path as the shell gives it, in UTF-16, so that any file name
// opens: names outside the ANSI code page, and names of any length (such a
// path gets the "\\?\" prefix). The message shows the path in the ANSI code page.
std::unique_ptr<zip::ByteSource> OpenFileSourceW(const std::wstring& path);

}  // namespace zmi::win
