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
    // The kind by the archive's name, which an error object tells as well.
    bool isCod2 = false;
    // One for each map of the table, where the listing tells of pictures.
    std::vector<std::optional<LevelShotInfo>> levelShots;
    // What could not be read of the archive, each "ENTRY: TEXT" or "TEXT"
    // (raw bytes), as standard error tells them too.
    std::vector<std::string> warnings;
};

// What every form says of a picture it does not show, after its entry's
// name: "the picture is damaged", "the picture is over the 16 MiB limit".
std::string FaultText(TPictureFault fault);
// Said once of an archive whose pictures were not all checked.
std::string PicturesNotCheckedText();

// The pictures of each of the table's maps, judged as TMapInfo::CheckLevelShot
// judges them, under one budget.
struct LevelShotsOfTable {
    std::vector<std::optional<LevelShotInfo>> shots;  // one for each map
    std::vector<TPictureProblem> problems;            // each entry once
    bool notChecked = false;
};
LevelShotsOfTable DescribeLevelShots(const TMapInfo& table);

// The archive's kind as CSV and JSON spell it: "cod1" (a .pk3 of Call of Duty
// or United Offensive) or "cod2".
std::string_view KindCode(bool isCod2);

void WriteText(std::ostream& out, const ArchiveResult& result);
// One archive as one JSON object: the elements of WriteJson's array.
void WriteJsonArchive(std::ostream& out, const ArchiveResult& result);
// The whole list as one JSON array.
void WriteJson(std::ostream& out, const std::vector<ArchiveResult>& results);

// How a form writes what the escaping rule picks out.
enum class Spelling {
    Text,  // \xNN of each of its bytes
    // JSON's own escapes (\n, \t, ... or \u00XX of the code point), inside a
    // JSON string; '"' and '\\' escaped as JSON needs.
    Json,
};

// The one escaping rule of everything the tool prints, in every form and on
// standard error: each control (below 0x20, 0x7F, and the C1 controls U+0080
// to U+009F) escaped, so that no name from an archive can move the cursor,
// ring or recolour a terminal; each byte that is no part of well-formed UTF-8
// (a path's own bytes) as the text \xNN, in either spelling; every other
// character as it is.
std::string Printable(std::string_view bytes, Spelling spelling = Spelling::Text);

// 8-bit text as a JSON string: bytes from 0x80 up as \u00XX of their value
// (what the page's and the shell's test drivers print of their texts).
std::string JsonString(std::string_view bytes);

// UTF-8 text as a JSON string, escaped as Printable's rule has it. The tool's JSON.
std::string JsonText(std::string_view text);

}  // namespace zmi::report
