// An archive as a front end shows it: what the page shows, worded in the
// user's language and with the archive's texts in UTF-8, made once off the
// front end's thread. The desktops' tabs only draw it.
#pragma once

#include "lang/catalogue.h"
#include "picture/picture.h"
#include "text/encoding.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace zmi::describe {

// The MIME types of map archives, as data/linux/zarnmapinfo.xml defines them;
// a desktop that has them knows an archive by its type, one that has not by
// its name (IsArchiveName, mapinfo/map_info.h).
inline constexpr std::array<const char*, 2> kArchiveMimeTypes{"application/x-idtech3-pk3",
                                                              "application/x-callofduty-iwd"};

struct GameTypeRow {
    std::string caption;  // "Deathmatch", as the page labels it
    bool supported = false;
};

struct Map {
    std::string name;         // as it is listed: its display name, else its in-game name
    std::string displayName;  // empty where the archive gives none
    std::string inGameName;
    // The rows of the archive's kind, in the page's order: seven, or five for
    // Call of Duty 2, which has no Behind Enemy Lines or Retrieval.
    std::vector<GameTypeRow> types;
    // Its level shot (or load screen) at the largest 4:3 within the box asked
    // for; nothing where it has none that decodes, or none was asked.
    std::optional<picture::Image> levelShot;
};

// The tab's own captions, in the user's language ("&Copy" with its
// accelerator mark as the Windows page has it).
struct Captions {
    std::string title, mapName, inGameName, gameTypes, copy;
};

struct Description {
    // False where the archive could not be read; `message` then says why,
    // as the reader words it, and nothing else is filled.
    bool read = false;
    std::string message;
    bool isCod2 = false;
    std::string kind;       // "Call of Duty 2 Archive"
    std::string count;      // the page's "Contains 3 maps"
    std::string countLine;  // with what could not be read: "Contains 0 maps; 1 description ..."
    std::vector<Map> maps;
    Captions captions;
};

struct Request {
    std::string path;
    // The box the level shots are made for; none are read where it is empty.
    picture::Size shotBox{};
    // The code page of the archives' 8-bit texts; the default where absent.
    std::optional<text::Codepage> codepage;
};

// Reads the archive within the reader's and pictures' budgets and describes
// it. Never throws: a failure, of reading or of memory, is the message.
Description Describe(const Request& request, const lang::Catalogue& texts) noexcept;

// The captions alone, for a tab drawn before its archive is read.
Captions CaptionsIn(const lang::Catalogue& texts);

}  // namespace zmi::describe
