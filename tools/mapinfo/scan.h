// What mapinfo says of a whole scan rather than of one archive: the CSV rows,
// the names that several archives carry, and a map rotation.
#pragma once

#include "mapinfo/map_info.h"

#include <cstddef>
#include <cstdint>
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

// What the conflict check keeps of one archive: names only, each once.
struct ArchiveNames {
    std::string path;
    std::vector<std::string> maps;     // in-game names, sorted
    std::vector<std::string> entries;  // EntryKey of each description, sorted
};
ArchiveNames NamesOf(std::string path, const TMapInfo& table);

// The engine's order of two archive file names in one folder: byte by byte,
// a-z folded to A-Z (nothing else), "\\" and ":" as "/", bytes compared as
// x86's signed char, so 0x80-0xFF sort before every ASCII byte and before the
// end of the shorter name. Negative, zero or positive, as strcmp.
int EngineCompare(std::string_view a, std::string_view b);

// Of the archives (paths in the scan's order) that carry one name, the index
// of the one the game uses: the game reads a folder's archives in the order of
// their file names, ASCII letters without regard to case, and a later one
// overrides an earlier. Archives of different folders are compared by file
// name alone, as though the game loaded them from one folder; of file names
// that are equal so, the one later in the scan wins.
std::size_t Winner(const std::vector<std::string>& paths);

struct Conflict {
    bool byEntry = false;  // a description's entry name; otherwise an in-game map name
    std::string name;
    std::vector<std::size_t> archives;  // indexes into the scan, in its order
    std::size_t winner = 0;             // one of `archives`
};

// The names of a whole scan, one archive after another, kept as one flat
// list of who carries what, so that a scan of thousands of archives costs
// little more than its names.
class ConflictScan {
public:
    void Add(ArchiveNames names);
    // Map names first, then entry names, each sorted by their bytes.
    std::vector<Conflict> Find();
    // "map NAME: A, B (the game uses B)" or "entry NAME: ..." per conflict.
    void Write(std::ostream& out, const std::vector<Conflict>& conflicts) const;

private:
    struct Claim {
        std::string name;
        std::uint32_t archive;
        bool byEntry;
    };
    std::vector<std::string> paths_;
    std::vector<Claim> claims_;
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
