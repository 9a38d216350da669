/*
 * Writes a scan's CSV rows, finds names that several archives carry, and builds a server's
 * rotation line. For conflicts, NamesOf reduces each table to sorted names without repeats,
 * ConflictScan::Add flattens these into one claim per name and archive, Find sorts the claims so
 * that equal names stand together, and Write prints what Find returned. Archives are numbered by
 * their place in paths_, so a conflict can only be written by the ConflictScan that found it.
 */
#include "scan.h"

#include "mapinfo/game_types.h"
#include "mapinfo/level_shots.h"
#include "report.h"
#include "text/ascii.h"

#include <algorithm>

namespace zmi::report {

std::string CsvField(std::string_view bytes) {
    // Printable has already turned a leading tab or CR into \xNN text, so the test for a formula
    // looks at the raw bytes and not at this copy.
    std::string text = Printable(bytes);
    // A spreadsheet takes such a cell for a formula, which a name from an
    // archive must never be: the mark makes it text.
    if (!bytes.empty() && std::string_view("=+-@\t\r").find(bytes[0]) != std::string_view::npos)
        text.insert(0, 1, '\'');
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string s = "\"";
    for (const char c : text) {
        if (c == '"') s += '"';
        s += c;
    }
    return s + "\"";
}

void WriteCsvHeader(std::ostream& out) {
    out << "archive,kind,mapName,longName";
    for (const GameType& type : kGameTypes) out << "," << type.code;
    out << "\n";
}

void WriteCsv(std::ostream& out, std::string_view path, const TMapInfo& table) {
    for (int i = 0; i < table.Count; ++i) {
        const TMapInfoRecord& map = table.Maps[static_cast<std::size_t>(i)];
        out << CsvField(path) << "," << (table.IsCod2 ? "cod2" : "cod1") << ","
            << CsvField(map.MapName) << "," << CsvField(map.LongName);
        // The columns follow kGameTypes in the same order as WriteCsvHeader, which keeps each flag
        // under its code.
        for (const GameType& type : kGameTypes) out << "," << ((map.*type.flag) ? "1" : "0");
        out << "\n";
    }
}

int EngineCompare(std::string_view a, std::string_view b) {
    const auto Folded = [](std::string_view s, std::size_t at) {
        // The end of a name is the C string's terminator, which the engine
        // compares like any other byte, and at which it stops.
        int c = at < s.size() ? static_cast<signed char>(s[at]) : 0;
        // Folding goes to upper case, which matters for "_" (0x5F): "a_b" sorts after "AB", since
        // 0x5F is above "B" (0x42), though it is below "b" (0x62).
        if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
        if (c == '\\' || c == ':') c = '/';
        return c;
    };
    for (std::size_t at = 0;; ++at) {
        const int x = Folded(a, at), y = Folded(b, at);
        if (x != y) return x < y ? -1 : 1;
        // Both names end here. Had just one ended, its 0 would have differed from the other's byte
        // above, so the loop cannot run past the shorter name.
        if (x == 0) return 0;
    }
}

std::string EntryKey(std::string_view stored) {
    return level_shots::Normal(stored);
}

namespace {

void SortUnique(std::vector<std::string>& names) {
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
}

std::string FileNameKey(std::string_view path) {
    const auto slash = path.find_last_of("/\\");
    return text::LowerAscii(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

// A map without a name adds nothing to maps, but its description's entry still counts. Removing
// repeats here means that an archive never conflicts with itself in Find.
ArchiveNames NamesOf(std::string path, const TMapInfo& table) {
    ArchiveNames names{std::move(path), {}, {}};
    for (int i = 0; i < table.Count; ++i) {
        const std::string& map = table.Maps[static_cast<std::size_t>(i)].MapName;
        if (!map.empty()) names.maps.push_back(map);
        names.entries.push_back(EntryKey(table.DescriptionEntry(i)));
    }
    SortUnique(names.maps);
    SortUnique(names.entries);
    return names;
}

std::size_t Winner(const std::vector<std::string>& paths) {
    std::size_t best = 0;
    // With >= the later of equal names wins: "x/a.pk3" and "y/A.PK3" both give the key "a.pk3", so
    // index 1 is the result.
    for (std::size_t i = 1; i < paths.size(); ++i)
        if (FileNameKey(paths[i]) >= FileNameKey(paths[best])) best = i;
    return best;
}

void ConflictScan::Add(ArchiveNames names) {
    const auto archive = static_cast<std::uint32_t>(paths_.size());
    paths_.push_back(std::move(names.path));
    for (std::string& map : names.maps) claims_.push_back({std::move(map), archive, false});
    for (std::string& entry : names.entries) claims_.push_back({std::move(entry), archive, true});
}

std::vector<Conflict> ConflictScan::Find() {
    std::sort(claims_.begin(), claims_.end(), [](const Claim& x, const Claim& y) {
        // True only when x is a map name and y an entry name, which puts the map names first.
        if (x.byEntry != y.byEntry) return y.byEntry;
        if (x.name != y.name) return x.name < y.name;
        // Equal names stay in scan order, which Winner needs to settle equal file names.
        return x.archive < y.archive;
    });
    std::vector<Conflict> conflicts;
    for (std::size_t k = 0; k < claims_.size();) {
        std::size_t end = k + 1;
        while (end < claims_.size() && claims_[end].byEntry == claims_[k].byEntry &&
               claims_[end].name == claims_[k].name)
            ++end;
        if (end - k > 1) {
            Conflict c{claims_[k].byEntry, claims_[k].name, {}, 0};
            std::vector<std::string> paths;
            for (std::size_t j = k; j < end; ++j) {
                c.archives.push_back(claims_[j].archive);
                paths.push_back(paths_[claims_[j].archive]);
            }
            // Winner answers with an index into this group's paths, not into the scan: for
            // archives {0, 4, 7} an answer of 1 means archive 4.
            c.winner = c.archives[Winner(paths)];
            conflicts.push_back(std::move(c));
        }
        k = end;
    }
    return conflicts;
}

void ConflictScan::Write(std::ostream& out, const std::vector<Conflict>& conflicts) const {
    for (const Conflict& c : conflicts) {
        out << (c.byEntry ? "entry " : "map ") << Printable(c.name) << ": ";
        const char* separator = "";
        for (const std::size_t a : c.archives) {
            out << separator << Printable(paths_[a]);
            separator = ", ";
        }
        out << " (the game uses " << Printable(paths_[c.winner]) << ")\n";
    }
}

std::optional<bool TMapInfoRecord::*> GameTypeFlag(std::string_view code) {
    for (const GameType& type : kGameTypes)
        if (type.code == code) return type.flag;
    return std::nullopt;
}

bool Rotation::Add(const std::string& map) {
    if (map.empty()) return false;
    for (const char ch : map) {
        const auto c = static_cast<unsigned char>(ch);
        // Nor a name of other than ASCII: the game knows it by its own 8-bit
        // bytes, which the UTF-8 printed here are not.
        if (c <= 0x20 || c >= 0x7F || c == '"') return false;
    }
    // sorted_ serves the search for repeats, while maps_ keeps the order of first occurrence that
    // Write prints. A repeated name returns true, because the line does carry it.
    const auto at = std::lower_bound(sorted_.begin(), sorted_.end(), map);
    if (at != sorted_.end() && *at == map) return true;
    sorted_.insert(at, map);
    maps_.push_back(map);
    return true;
}

// With "dm" and the maps mp_a and mp_b the line is: set sv_mapRotation "gametype dm map mp_a map
// mp_b". Add refuses spaces and quotes, so no map name can split into two words or close the
// string early.
void Rotation::Write(std::ostream& out) const {
    out << "set sv_mapRotation \"gametype " << gametype_;
    for (const std::string& map : maps_) out << " map " << map;
    out << "\"\n";
}

}  // namespace zmi::report
