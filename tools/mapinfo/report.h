// What the mapinfo tool prints for each archive, as plain text or JSON.
#pragma once

#include "mapinfo/map_info.h"
#include "picture/picture.h"

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace zmi::report {

// What the listings say of a map's picture: its entry, and its kind and size
// as its header gives them.
struct LevelShotInfo {
    std::string entry;
    picture::Format format;
    picture::Size size;
};

// One archive's outcome: its table, or the message of the failure.
struct ArchiveResult {
    std::string path;
    std::unique_ptr<const TMapInfo> table;
    std::string error;
    // One for each map of the table, where the listing tells of pictures.
    std::vector<std::optional<LevelShotInfo>> levelShots;
    // What could not be read of the archive, each "ENTRY: TEXT" or "TEXT"
    // (raw bytes), as standard error tells them too.
    std::vector<std::string> warnings;
};

// Reads the picture of each of the table's maps; a picture whose header is
// damaged is none.
std::vector<std::optional<LevelShotInfo>> DescribeLevelShots(const TMapInfo& table);

void WriteText(std::ostream& out, const ArchiveResult& result);
// One archive as one JSON object: the elements of WriteJson's array.
void WriteJsonArchive(std::ostream& out, const ArchiveResult& result);
// The whole list as one JSON array.
void WriteJson(std::ostream& out, const std::vector<ArchiveResult>& results);

// Text for a terminal: each control byte (below 0x20, and 0x7F) as \xNN, so
// that no name from an archive can move the cursor, ring or recolour it.
std::string Printable(std::string_view bytes);

// 8-bit text as a JSON string: bytes from 0x80 up as \u00XX of their value.
std::string JsonString(std::string_view bytes);

}  // namespace zmi::report
