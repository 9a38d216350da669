// Text between UTF-16, as the system and the shell give it, and the 8-bit
// code pages that the core and the tool use; and the system's and our own
// texts of a failure.
#pragma once

#include <string>
#include <string_view>

namespace zmi::win {

// Text between UTF-16 and an 8-bit code page (CP_ACP, CP_UTF8, ...); what a
// code page cannot hold comes out as the system's default character.
std::string NarrowFromWide(std::wstring_view text, unsigned codePage);
std::wstring WideFromNarrow(std::string_view text, unsigned codePage);
// The same with the system's ANSI code page, in which the page, the map
// reader's messages and its paths are written.
std::string AnsiFromWide(std::wstring_view text);
std::wstring WideFromAnsi(std::string_view text);

// The system's text for an error code, in the ANSI code page, without its
// closing full stop and line end.
std::string SystemText(unsigned long error);

// A failure's message as the user reads it, in the error box or in an info
// tip: with a full stop added when its last character's code is above '.'
// (letters and digits get one; '.', '!', quotes and ')' do not).
std::string ErrorText(std::string_view message);
std::wstring ErrorText(std::wstring_view message);

}  // namespace zmi::win
