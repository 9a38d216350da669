// How the shell's glances word an archive's table: the page's kind and count
// texts (from the library's string table, as the page shows them), and a line
// per map with the game types the page would tick. Texts are the archive's
// own 8-bit ones; the caller converts them from the ANSI code page.
#pragma once

#include "mapinfo/map_info.h"

#include <string>
#include <string_view>

namespace zmi::shell {

// A text of the library's string table, or the fallback where it has none.
std::string ModuleText(unsigned id, std::string_view fallback);

// The page's kind text ("Call of Duty ..."), and its "Contains N maps".
std::string KindText(const TMapInfo& table);
std::string CountLine(const TMapInfo& table);

// "Display name (mp_name): type, type", or the in-game name alone where the
// map has no display name; no types, no colon.
std::string MapLine(const TMapInfoRecord& map, bool isCod2);

// The kind, the count, a line per map for the first kListedMaps, then
// "and N more"; lines parted by a bare "\n".
inline constexpr int kListedMaps = 10;
std::string SummaryText(const TMapInfo& table);

}  // namespace zmi::shell
