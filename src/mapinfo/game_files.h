// The files of an archive (or of a folder's winning copies) that the game
// needs of a described map: its map file and the picture it shows while the
// map loads; and the entries the game cannot read at all. Names compare as
// the engine compares them: ASCII letters without regard to case, "\" and
// ":" as "/".
#pragma once

#include "mapinfo/check.h"
#include "zip/reader.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zmi::game_files {

enum class Game {
    kCod,     // Call of Duty and United Offensive: maps/mp/NAME.bsp
    kCod2,    // Call of Duty 2: maps/mp/NAME.d3dbsp
    kQuake3,  // the Quake III family: maps/NAME.bsp
};

// A name as the engine compares it.
std::string EngineName(std::string_view storedName);

// The map file of map `map` (any case), as EngineName gives it.
std::string MapFileName(Game game, std::string_view map);
// The map (lower case) whose map file `storedName` is, or nothing.
std::optional<std::string> MapOfFile(Game game, std::string_view storedName);

// The engine name of the picture the game shows of map `map` (an engine
// name), of the names `carried` says a folder or archive has: Call of Duty's
// level shot (levelshots/NAME.jpg, .tga or .dds, in that order); the Quake III
// family's (levelshots/NAME.tga or .jpg); Call of Duty 2's load screen, the
// image that `briefing` says the map's level file names, or, where it names
// none, images/loadscreen_NAME.iwi.
std::optional<std::string> PictureOf(
    Game game, std::string_view map, const std::function<bool(const std::string&)>& carried,
    const std::function<std::optional<std::string>(const std::string& levelFile)>& briefing);

class Directory {
public:
    explicit Directory(Game game) : game_(game) {}

    // One entry's stored name. Only names the lookups below may ask for are
    // kept; of names that compare equal, the first is kept.
    void Add(std::string_view storedName);

    Game game() const { return game_; }
    // The maps (lower case) whose map file is among the names, each with
    // that file's stored name.
    const std::map<std::string, std::string, std::less<>>& MapFiles() const { return mapFiles_; }
    // The stored name of map `map`'s map file, or nothing.
    const std::string* MapFile(std::string_view map) const;

    // The stored name of the picture the game shows for map `map`: Call of
    // Duty's level shot (levelshots/NAME.jpg, .tga or .dds, in that order);
    // the Quake III family's (levelshots/NAME.tga or .jpg); Call of Duty 2's
    // load screen, the image that the map's level file (maps/mp/NAME.csv)
    // names for its briefing, or images/loadscreen_NAME.iwi where the names
    // hold no level file or it names none. `readText` reads an entry by its
    // stored name (nothing where it cannot), asked only for the level file.
    using TextReader = std::function<std::optional<std::string>(const std::string& storedName)>;
    std::optional<std::string> PictureOf(std::string_view map, const TextReader& readText) const;
    // The level file whose text PictureOf reads for map `map`, or nothing.
    const std::string* LevelFile(std::string_view map) const;

private:
    const std::string* Named(const std::string& engineName) const;

    Game game_;
    std::map<std::string, std::string, std::less<>> mapFiles_;
    // Pictures and level files by EngineName.
    std::map<std::string, std::string, std::less<>> others_;
};

// Why the game cannot read an entry that this reader may.
enum class Unreadable {
    kMethod,  // a method other than stored or deflated
    kEncrypted,
    kNoLocalHeader,       // no local header where the directory says
    kLocalMethodDiffers,  // the local header's method is not the directory's
    kLocalNameDiffers,    // nor its name
};

// Judged from the directory alone: costs nothing.
std::optional<Unreadable> UnreadableFromDirectory(const zip::ZipReader::Entry& e);
// The same, and then from the entry's local header, which is read.
std::optional<Unreadable> UnreadableByGame(zip::ZipReader& reader, const zip::ZipReader::Entry& e);
// The finding "unreadable-by-game" for entry `e`, concerning map `map`.
check::Finding UnreadableFinding(const zip::ZipReader::Entry& e, Unreadable why,
                                 std::string map = {});

}  // namespace zmi::game_files
