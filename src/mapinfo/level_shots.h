// Where a map's picture lies in its archive: the level shot of Call of Duty
// and United Offensive ("levelshots/M.jpg", ".tga" or ".dds"), or the load
// screen of Call of Duty 2 (the image that the map's level file names for its
// briefing, "images/NAME.iwi", or "images/loadscreen_M.iwi" without one).
// Names compare without regard to ASCII case, with "\" and "/" alike.
#pragma once

#include "picture/picture.h"
#include "zip/reader.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace zmi::level_shots {

// Where the directory walk keeps entries for later: level shots, load
// screens and maps' level files. Load screens whose image is named otherwise
// than "loadscreen..." are found by a search of their own, so that the many
// textures of a map's archive are never held.
inline constexpr std::array<zip::ZipReader::AlsoKeep::Place, 5> kPlaces = {{
    {"levelshots/", ".jpg"},
    {"levelshots/", ".tga"},
    {"levelshots/", ".dds"},
    {"images/loadscreen", ".iwi"},
    {"maps/mp/", ".csv"},
}};

// The name as the lookups compare it: lower case, every "\" a "/".
std::string Normal(std::string_view storedName);

// The picture's kind, from its name's extension.
std::optional<picture::Format> FormatOf(std::string_view storedName);

// The pictures that may show map `mapName` (lower case), most wanted first.
std::array<std::string, 3> LevelShotNames(std::string_view mapName);
std::string LevelFileName(std::string_view mapName);
std::string LoadScreenName(std::string_view material);
// The name of the image a map's load screen uses, from its level file's
// "levelBriefing" row (fields separated by commas, texts perhaps quoted);
// nothing when the row is missing or names no plain image name.
std::optional<std::string> BriefingMaterial(std::string_view levelFile);

}  // namespace zmi::level_shots
