#include "shell/archive_text.h"

#include "mapinfo/game_types.h"
#include "mapinfo/strings.h"
#include "win/activation_context.h"
#include "win/resources.h"

namespace zmi::shell {

std::string ModuleText(unsigned id, std::string_view fallback) {
    std::string text = win::LoadResString(win::ThisModule(), id);
    return text.empty() ? std::string(fallback) : text;
}

std::string KindText(const TMapInfo& table) {
    return table.IsCod2 ? ModuleText(strings::SKindCod2Id, strings::SKindCod2)
                        : ModuleText(strings::SKindCod1Id, strings::SKindCod1);
}

std::string CountLine(const TMapInfo& table) {
    return CountText(ModuleText(strings::SContainsMapsId, strings::SContainsMaps), table.Count);
}

std::string MapLine(const TMapInfoRecord& map, bool isCod2) {
    std::string line = map.LongName.empty() ? map.MapName : map.LongName + " (" + map.MapName + ")";
    if (const std::string types = SupportedCaptions(map, isCod2); !types.empty())
        line += ": " + types;
    return line;
}

// Lines are parted by a bare "\n", at which Explorer's tooltip breaks them.
std::string SummaryText(const TMapInfo& table) {
    std::string text = KindText(table) + '\n' + CountLine(table);
    for (int i = 0; i < table.Count && i < kListedMaps; ++i)
        text += '\n' + MapLine(table.Maps[static_cast<std::size_t>(i)], table.IsCod2);
    if (table.Count > kListedMaps)
        text += "\nand " + std::to_string(table.Count - kListedMaps) + " more";
    return text;
}

}  // namespace zmi::shell
