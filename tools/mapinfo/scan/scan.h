// What mapinfo says of a whole scan rather than of one archive: the CSV rows,
// the names that several archives carry, and a map rotation.
#pragma once

#include "mapinfo/map_info.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace zmi::report {

// One CSV field, as Printable makes it: with a leading ' where it begins
// with =, +, -, @, a tab or a CR (as spreadsheet-safe CSV has it), and quoted
// when it holds a comma or a quote, with its quotes doubled.
std::string CsvField(std::string_view bytes);
void WriteCsvHeader(std::ostream& out);
// One row per map; an archive without maps has none.
void WriteCsv(std::ostream& out, std::string_view path, const TMapInfo& table);

// A description's stored name as the game looks it up: ASCII letters in lower
// case, "\" as "/".
std::string EntryKey(std::string_view stored);

// What the whole scan keeps of one archive: names only, each once.
struct ArchiveNames {
    std::string path;
    std::vector<std::string> maps;     // in-game names, sorted
    std::vector<std::string> entries;  // EntryKey of each description, sorted, maps or none
    // EntryKey of each entry that may be a map's picture (or its level file), sorted.
    std::vector<std::string> pictures;
};
ArchiveNames NamesOf(std::string path, const TMapInfo& table);

// The engine's order of two archive file names in one folder: byte by byte,
// a-z folded to A-Z (nothing else), "\\" and ":" as "/", bytes compared as
// x86's signed char, so 0x80-0xFF sort before every ASCII byte and before the
// end of the shorter name. Negative, zero or positive, as strcmp.
int EngineCompare(std::string_view a, std::string_view b);

// The archives of a scan as the game loads them. Only the archives that stand
// directly in one folder are loaded together; the engine sorts their file
// names with EngineCompare and searches the one sorting last first, so its
// copy of an entry (any letter case) hides every other copy in that folder.
// Of names the compare holds equal, the later in the scan is taken as the
// later loaded. Only entry names are recorded, so a folder of thousands of
// archives costs little more memory than the names themselves.
class FolderModel {
public:
    using Archive = std::uint32_t;  // numbered from 0 in the order added
    using Folder = std::uint32_t;

    // `folder` is any text that is the same for the archives of one folder and
    // only for them; `fileName` the archive's own name in it.
    Archive Add(std::string_view fileName, std::string_view folder);
    // What an entry is to the game; the caller of Carry knows, the model does not.
    enum class Kind : std::uint8_t { Description, Picture, MapFile, Other };
    // The archive carries an entry of this EntryKey, once or more.
    void Carry(Archive archive, std::string key, Kind kind = Kind::Other);

    std::size_t size() const { return archives_.size(); }
    Folder FolderOf(Archive archive) const { return archives_[archive].folder; }
    // The archive's place in its folder's load order: the greatest wins.
    std::uint32_t Rank(Archive archive) const;
    // The archives of one folder in the engine's search order, the winner first.
    std::vector<Archive> SearchOrder(Folder folder) const;
    // The archive of `within`'s folder whose copy of the entry the game
    // reads; none where no archive of that folder carries one.
    std::optional<Archive> Winner(Archive within, std::string_view key) const;
    bool Wins(Archive archive, std::string_view key) const {
        return Winner(archive, key) == archive;
    }

    // An entry name that several archives of one folder carry.
    struct Shared {
        std::string_view key;
        Kind kind;
        std::vector<Archive> archives;  // in the order added
        Archive winner;                 // one of `archives`
    };
    // Sorted by their names' bytes, then by folder.
    std::vector<Shared> SharedEntries() const;

private:
    struct Entry {
        std::string name;
        Folder folder;
    };
    struct Claim {
        std::string key;
        Archive archive;
        Kind kind;
    };
    void Order() const;
    std::vector<Entry> archives_;
    std::map<std::string, Folder, std::less<>> folders_;
    // Sorted by folder, name and rank on the first query after a change.
    mutable std::vector<Claim> claims_;
    // Found when first asked for, after the last Add and Carry.
    mutable bool ordered_ = false;
    mutable std::vector<std::uint32_t> ranks_;
};

struct Conflict {
    bool byEntry = false;  // a description's entry name; otherwise an in-game map name
    std::string name;
    std::vector<std::size_t> archives;  // indexes into the scan, in its order
    std::size_t winner = 0;             // one of `archives`
};

// The names of a whole scan, one archive after another, kept as one flat
// list of who carries what. Every description's entry name that several
// archives of one folder carry is a conflict, whether or not its copies name
// maps; so is an in-game map name that descriptions of several archives of
// one folder name.
class ConflictScan {
public:
    // `folder` and `fileName` as FolderModel::Add takes them.
    void Add(ArchiveNames names, std::string_view folder, std::string_view fileName);
    // Map names first, then entry names, each sorted by their bytes.
    std::vector<Conflict> Find() const;
    // "map NAME: A, B (the game uses B)" or "entry NAME: ..." per conflict.
    void Write(std::ostream& out, const std::vector<Conflict>& conflicts) const;
    // The descriptions' and pictures' entries, as the game finds them.
    const FolderModel& Folders() const { return folders_; }

private:
    struct Claim {
        std::string name;
        std::uint32_t archive;
    };
    std::vector<std::string> paths_;
    std::vector<Claim> maps_;
    FolderModel folders_;
};

// The game type's flag for a code of kGameTypes ("dm", "sd", ...); none for
// any other text.
std::optional<bool TMapInfoRecord::*> GameTypeFlag(std::string_view code);

// The rotation line of the game's server configuration. Names the line
// cannot carry (empty, or with a space, quote, control byte or a byte beyond
// ASCII) are left out.
class Rotation {
public:
    explicit Rotation(std::string gametype) : gametype_(std::move(gametype)) {}
    // Each name once, where it first occurs; false for a name the line cannot carry.
    bool Add(const std::string& map);
    bool empty() const { return maps_.empty(); }
    void Write(std::ostream& out) const;

private:
    std::string gametype_;
    std::vector<std::string> maps_;
    std::vector<std::string> sorted_;
};

}  // namespace zmi::report
