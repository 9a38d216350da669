// mapinfo --levelshots: each map's picture written into one folder.
#pragma once

#include "mapinfo/map_info.h"
#include "picture/picture.h"
#include "png/png.h"
#include "text/encoding.h"

#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zmi::report {

struct ExportOptions {
    std::string folder;
    bool replace = false;  // --force: a file of the same name is replaced
    // The archives' code page, for the entry names the messages show; none
    // leaves them as they are.
    const text::Codepage* codepage = nullptr;
    // Where the pictures the game shows are chosen over several archives:
    // the maps whose pictures this archive gives, each with the picture's
    // EntryKey (its copy here may show a map another archive describes);
    // none: each map of the table with its own picture.
    const std::vector<std::pair<std::string, std::string>>* picks = nullptr;
};

// A map's name as a file name in the folder: only when it is one plain name
// on every system the tool runs on, so that no name from an archive can lead
// out of the folder, into a device, or onto another file.
bool IsPlainFileName(std::string_view name);

// Writes FOLDER/MAPNAME.jpg (a JPEG's own bytes) or FOLDER/MAPNAME.png (any
// other kind, decoded) for each map of the table that has a picture, telling
// `out` of each file written (or already there with the same bytes) and `err`
// of each that was not: a picture the listing calls damaged, or a different
// file already there without `replace`. False when any was not.
bool ExportLevelShots(const TMapInfo& table, std::string_view archive, const ExportOptions& options,
                      std::ostream& out, std::ostream& err);

// A decoded map picture's pixels (0xAARRGGBB) as a PNG image's bytes R, G, B
// and A: the level shots and the thumbnail are both written so.
png::Image PngImageOf(const picture::Image& picture);

// The EntryKey of the picture a map's check found, or of the first it passed
// over: the one the game would take of the archive, whole or not.
std::string PictureKey(const TLevelShotCheck& check);

}  // namespace zmi::report
