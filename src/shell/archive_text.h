// How the shell's glances word an archive's table: the page's kind and count
// texts (from the library's string table, as the page shows them), and a line
// per map with the game types the page would tick. Our texts come in the
// user's language; the archive's own 8-bit ones are converted from the ANSI
// code page.
#pragma once

#include "mapinfo/map_info.h"

#include <string>
#include <string_view>

namespace zmi::shell {

// A text of the library's string table, or the English fallback where it has none.
std::wstring ModuleText(unsigned id, std::string_view fallback);

// The page's kind text ("Call of Duty ..."), and its "Contains N maps", to
// which the glances add how many map descriptions could not be read, if any
// ("Contains 0 maps; 1 description could not be read").
std::wstring KindText(const TMapInfo& table);
std::wstring CountLine(const TMapInfo& table);

// The name a map goes by wherever it is listed: its display name, or its
// in-game name where the archive gives it none (an arena may leave out its
// longname, and an empty row or field would tell the user nothing).
inline const std::string& ShownName(const TMapInfoRecord& map) {
    return map.LongName.empty() ? map.MapName : map.LongName;
}

// The captions of the game types the map supports, as the page labels them,
// joined by ", "; empty where it supports none.
std::wstring SupportedTypes(const TMapInfoRecord& map, bool isCod2);

// "Display name (mp_name): type, type", or the in-game name alone where the
// map has no display name; no types, no colon.
std::wstring MapLine(const TMapInfoRecord& map, bool isCod2);

// The kind, the count, a line per map for the first kListedMaps, then
// "and N more"; lines parted by a bare "\n".
inline constexpr int kListedMaps = 10;
std::wstring SummaryText(const TMapInfo& table);

}  // namespace zmi::shell
