#include "mapinfo/level_shots.h"

#include "mapinfo/map_info.h"
#include "text/ascii.h"

#include <algorithm>

namespace zmi::level_shots {
namespace {

// Only `name` is folded, so `suffix` must already be lower case with forward slashes.
bool EndsWith(std::string_view name, std::string_view suffix) {
    return name.size() >= suffix.size() &&
           Normal(name.substr(name.size() - suffix.size())) == suffix;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// One field of a row from `at`, quoted or not; `at` moves past its comma.
std::string Field(std::string_view row, std::size_t& at) {
    std::string field;
    while (at < row.size() && (row[at] == ' ' || row[at] == '\t')) ++at;
    if (at < row.size() && row[at] == '"') {
        // A doubled quote stands for one: "a""b" gives a"b. Commas and outer blanks inside the
        // quotes are kept, and an unclosed quote runs to the row's end.
        for (++at; at < row.size(); ++at) {
            if (row[at] != '"') {
                field += row[at];
            } else if (at + 1 < row.size() && row[at + 1] == '"') {
                field += '"';
                ++at;
            } else {
                ++at;
                break;
            }
        }
        // Anything between the closing quote and the comma is dropped.
        const std::size_t comma = row.find(',', at);
        at = comma == std::string_view::npos ? row.size() : comma + 1;
        return field;
    }
    const std::size_t comma = row.find(',', at);
    const std::size_t stop = comma == std::string_view::npos ? row.size() : comma;
    field = Trim(row.substr(at, stop - at));
    at = comma == std::string_view::npos ? row.size() : comma + 1;
    return field;
}

}  // namespace

std::string Normal(std::string_view storedName) {
    std::string s = text::LowerAscii(storedName);
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

std::optional<picture::Format> FormatOf(std::string_view storedName) {
    if (EndsWith(storedName, ".jpg")) return picture::Format::Jpeg;
    if (EndsWith(storedName, ".tga")) return picture::Format::Tga;
    if (EndsWith(storedName, ".dds")) return picture::Format::Dds;
    if (EndsWith(storedName, ".iwi")) return picture::Format::Iwi;
    return std::nullopt;
}

std::array<std::string, 3> LevelShotNames(std::string_view mapName) {
    const std::string stem = "levelshots/" + Normal(mapName);
    return {stem + ".jpg", stem + ".tga", stem + ".dds"};
}

std::string LevelFileName(std::string_view mapName) {
    return "maps/mp/" + Normal(mapName) + ".csv";
}

std::string LoadScreenName(std::string_view material) {
    return "images/" + Normal(material) + ".iwi";
}

std::optional<std::string> BriefingMaterial(std::string_view levelFile) {
    // The first NUL ends the text, as it does for the game's own readers.
    levelFile = levelFile.substr(0, levelFile.find('\0'));
    std::size_t start = 0;
    while (start < levelFile.size()) {
        std::size_t stop = levelFile.find_first_of("\r\n", start);
        if (stop == std::string_view::npos) stop = levelFile.size();
        const std::string_view row = levelFile.substr(start, stop - start);
        // In a CR LF pair the LF then ends an empty row, which matches nothing.
        start = stop + 1;
        std::size_t at = 0;
        // For levelBriefing,"x" the first field leaves `at` at 14, where the value starts. With
        // nothing after the name `at` is the row's size, and later rows are still tried; an empty
        // field before another comma ends the search instead.
        if (Normal(Field(row, at)) != "levelbriefing" || at >= row.size()) continue;
        const std::string material = Field(row, at);
        // An empty name, or one that would lead out of the images folder, names no picture.
        if (material.empty() || material.find_first_of("/\\:") != std::string::npos ||
            material == "." || material == "..")
            return std::nullopt;
        return material;
    }
    return std::nullopt;
}

}  // namespace zmi::level_shots
