/*
 * Builds the summary of an archive's map table as text: its kind, its count of maps, then a line
 * for each map up to kListedMaps. SummaryText joins the lines, and MapLine makes a map's line from
 * its names and the game types that SupportedTypes gathers. Wording is looked up in the module's
 * resources, with built-in strings to fall back on.
 */
#include "shell/archive_text.h"

#include "mapinfo/game_types.h"
#include "mapinfo/strings.h"
#include "win/activation_context.h"
#include "win/resources.h"
#include "win/text.h"

namespace zmi::shell {

std::wstring ModuleText(unsigned id, std::string_view fallback) {
    return win::LoadText(win::ThisModule(), id, fallback);
}

std::wstring KindText(const TMapInfo& table) {
    return table.IsCod2 ? ModuleText(strings::SKindCod2Id, strings::SKindCod2)
                        : ModuleText(strings::SKindCod1Id, strings::SKindCod1);
}

std::wstring CountLine(const TMapInfo& table) {
    std::wstring line = win::CountText(win::ThisModule(), table.Count);
    if (line.empty()) line = win::WideFromAnsi(CountText(strings::SContainsMaps, table.Count));
    // The page counts only the maps; a glance tells why there may be fewer.
    const auto unread = static_cast<long long>(table.UnreadDescriptions().size());
    if (unread == 0) return line;
    std::wstring told = win::PluralText(win::ThisModule(),
                                        {strings::SUnreadOneId, strings::SUnreadFewId,
                                         strings::SUnreadManyId, strings::SUnreadOtherId},
                                        unread);
    // The fallback has two forms only: 1 takes SUnreadOne, while 2, 5 or 21 take SUnreadOther.
    if (told.empty())
        told = win::FormatNumber(
            win::WideFromAnsi(unread == 1 ? strings::SUnreadOne : strings::SUnreadOther), unread);
    // Nothing is put between the two parts, so the unread text has to bring its own separator.
    return line + told;
}

std::wstring SupportedTypes(const TMapInfoRecord& map, bool isCod2) {
    std::wstring captions;
    for (const GameType& type : kGameTypes) {
        // The cod2 test narrows Call of Duty 2 tables alone; for others the map's own flag,
        // reached through a member pointer, decides.
        if ((isCod2 && !type.cod2) || !(map.*type.flag)) continue;
        if (!captions.empty()) captions += L", ";
        captions += ModuleText(type.captionId, type.caption);
    }
    return captions;
}

std::wstring MapLine(const TMapInfoRecord& map, bool isCod2) {
    // The in-game name follows in brackets only where it is not the name shown.
    std::string name = ShownName(map);
    if (!map.LongName.empty()) name += " (" + map.MapName + ")";
    std::wstring line = win::WideFromAnsi(name);
    if (const std::wstring types = SupportedTypes(map, isCod2); !types.empty())
        line += L": " + types;
    return line;
}

// Lines are parted by a bare "\n", at which Explorer's tooltip breaks them.
std::wstring SummaryText(const TMapInfo& table) {
    std::wstring text = KindText(table) + L'\n' + CountLine(table);
    for (int i = 0; i < table.Count && i < kListedMaps; ++i)
        text += L'\n' + MapLine(table.Maps[static_cast<std::size_t>(i)], table.IsCod2);
    // With three maps more than kListedMaps the last line tells 3; with exactly kListedMaps there
    // is none.
    if (table.Count > kListedMaps)
        text += L'\n' + win::FormatNumber(ModuleText(strings::SMoreMapsId, strings::SMoreMaps),
                                          table.Count - kListedMaps);
    return text;
}

}  // namespace zmi::shell
