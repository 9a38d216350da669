/*
 * Writes archive tables as CSV, works out which archive of a folder supplies each name, and builds
 * a server's map rotation line. NamesOf cuts a table down to its names, which ConflictScan hands
 * to FolderModel as claims, one per archive and key. FolderModel sorts those claims by folder, key
 * and load rank on the first query after a change, and the last claim of a run wins. Archives are
 * known throughout by the number of their adding.
 */
#include "scan.h"

#include "mapinfo/game_types.h"
#include "mapinfo/level_shots.h"
#include "report.h"
#include "text/ascii.h"

#include <algorithm>

namespace zmi::report {

// The first byte is tested as stored, whatever Printable makes of it, and the mark goes in before
// the quoting: =a,b becomes '=a,b and then "'=a,b".
std::string CsvField(std::string_view bytes) {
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
    out << ",checksum\n";
}

// One row per map, so a table without maps writes nothing. The columns must keep the order of
// WriteCsvHeader, and both loop over kGameTypes for that.
void WriteCsv(std::ostream& out, std::string_view path, const TMapInfo& table) {
    for (int i = 0; i < table.Count; ++i) {
        const TMapInfoRecord& map = table.Maps[static_cast<std::size_t>(i)];
        out << CsvField(path) << "," << KindCode(table.IsCod2) << "," << CsvField(map.MapName)
            << "," << CsvField(map.LongName);
        for (const GameType& type : kGameTypes) out << "," << ((map.*type.flag) ? "1" : "0");
        out << ",";
        // The field stays empty when there is no checksum, since 0 would read as one.
        if (const auto sum = table.Checksum()) out << *sum;
        out << "\n";
    }
}

// Letters fold to upper case, so '_' (95) sorts after every letter: "pak_b" comes after "pakab".
// Bytes from 0x80 up count as negative, so a name that goes on with one sorts before the same name
// ending there. Names differing only in ASCII case, or in which of the three separators they use,
// compare equal.
int EngineCompare(std::string_view a, std::string_view b) {
    const auto Folded = [](std::string_view s, std::size_t at) {
        // The end of a name is the C string's terminator, which the engine
        // compares like any other byte, and at which it stops.
        int c = at < s.size() ? static_cast<signed char>(s[at]) : 0;
        if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
        if (c == '\\' || c == ':') c = '/';
        return c;
    };
    for (std::size_t at = 0;; ++at) {
        const int x = Folded(a, at), y = Folded(b, at);
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
}

// Keys are compared byte for byte further on, so a name meant to match one made here must be put
// through the same normal form.
std::string EntryKey(std::string_view stored) {
    return level_shots::Normal(stored);
}

namespace {

void SortUnique(std::vector<std::string>& names) {
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
}

}  // namespace

// The pictures are left empty here, for the caller to fill.
ArchiveNames NamesOf(std::string path, const TMapInfo& table) {
    ArchiveNames names{std::move(path), {}, {}, {}};
    for (int i = 0; i < table.Count; ++i) {
        const std::string& map = table.Maps[static_cast<std::size_t>(i)].MapName;
        if (!map.empty()) names.maps.push_back(map);
    }
    // Every description, the ones that name no map too: the game reads the
    // winning copy of each, and one of comments only hides all the others.
    for (int k = 0; k < table.DescriptionCount(); ++k)
        names.entries.push_back(EntryKey(table.DescriptionName(k)));
    // ConflictScan::Find takes two equal maps in a folder for two archives, so a map that one
    // archive names twice must be down to one here.
    SortUnique(names.maps);
    SortUnique(names.entries);
    return names;
}

FolderModel::Archive FolderModel::Add(std::string_view fileName, std::string_view folder) {
    auto at = folders_.find(folder);
    // The size is read before the insertion, so folders are numbered from 0 in the order they
    // first appear.
    if (at == folders_.end())
        at = folders_.emplace(std::string(folder), static_cast<Folder>(folders_.size())).first;
    archives_.push_back({std::string(fileName), at->second});
    ordered_ = false;
    return static_cast<Archive>(archives_.size() - 1);
}

// `archive` must be a number that Add returned, since Order uses it as an index unchecked.
void FolderModel::Carry(Archive archive, std::string key, Kind kind) {
    claims_.push_back({std::move(key), archive, kind});
    ordered_ = false;
}

// Const, yet it re-sorts claims_ and rebuilds ranks_, so the first query after an Add or Carry
// writes to the model. Threads sharing one must not query it at the same time without a lock.
void FolderModel::Order() const {
    if (ordered_) return;
    std::vector<Archive> order(archives_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<Archive>(i);
    // Stable, so that of names EngineCompare finds equal the one added later ranks higher.
    std::stable_sort(order.begin(), order.end(), [this](Archive x, Archive y) {
        if (archives_[x].folder != archives_[y].folder)
            return archives_[x].folder < archives_[y].folder;
        return EngineCompare(archives_[x].name, archives_[y].name) < 0;
    });
    // The inverse of `order`: with b.pk3, A.pk3 and a.pk3 added to one folder as 0, 1 and 2,
    // `order` is 1, 2, 0 and ranks_ is 2, 0, 1. It must be filled before the claims are sorted, as
    // their last comparison reads it.
    ranks_.assign(archives_.size(), 0);
    for (std::size_t k = 0; k < order.size(); ++k) ranks_[order[k]] = static_cast<std::uint32_t>(k);
    std::sort(claims_.begin(), claims_.end(), [this](const Claim& x, const Claim& y) {
        const Folder fx = archives_[x.archive].folder, fy = archives_[y.archive].folder;
        if (fx != fy) return fx < fy;
        if (x.key != y.key) return x.key < y.key;
        return ranks_[x.archive] < ranks_[y.archive];
    });
    ordered_ = true;
}

// Ranks run on through all folders, so only those of archives in the same folder say which one
// wins.
std::uint32_t FolderModel::Rank(Archive archive) const {
    Order();
    return ranks_[archive];
}

std::vector<FolderModel::Archive> FolderModel::SearchOrder(Folder folder) const {
    Order();
    std::vector<Archive> order;
    for (std::size_t i = 0; i < archives_.size(); ++i)
        if (archives_[i].folder == folder) order.push_back(static_cast<Archive>(i));
    // Highest rank first, so the archive whose copy wins leads. No two ranks are equal, so a plain
    // sort will do.
    std::sort(order.begin(), order.end(),
              [this](Archive x, Archive y) { return ranks_[x] > ranks_[y]; });
    return order;
}

// `within` only picks the folder and need not carry the key itself. The search finds the end of
// the key's run: with claims a, a, b in the folder, looking for a stops at index 2, and the claim
// before it is the winner.
std::optional<FolderModel::Archive> FolderModel::Winner(Archive within,
                                                        std::string_view key) const {
    Order();
    const Folder folder = archives_[within].folder;
    // The claims of a folder and name run from the first loaded to the last.
    const auto end = std::partition_point(claims_.begin(), claims_.end(), [&](const Claim& c) {
        const Folder f = archives_[c.archive].folder;
        return f < folder || (f == folder && std::string_view(c.key) <= key);
    });
    if (end == claims_.begin()) return std::nullopt;
    const Claim& last = *(end - 1);
    // When nobody carries the key, the claim before `end` belongs to a smaller key or an earlier
    // folder.
    if (archives_[last.archive].folder != folder || last.key != key) return std::nullopt;
    return last.archive;
}

std::vector<FolderModel::Shared> FolderModel::SharedEntries() const {
    Order();
    std::vector<Shared> shared;
    for (std::size_t k = 0; k < claims_.size();) {
        const Folder folder = archives_[claims_[k].archive].folder;
        std::size_t end = k + 1;
        while (end < claims_.size() && archives_[claims_[end].archive].folder == folder &&
               claims_[end].key == claims_[k].key)
            ++end;
        // The winner is taken from the end of the run now, because the archives are later sorted
        // by number, which loses the load order.
        Shared s{claims_[k].key, claims_[k].kind, {}, claims_[end - 1].archive};
        // Claims of one archive on one key share a rank and so lie side by side; comparing with
        // the last archive kept is enough to drop repeats.
        for (std::size_t j = k; j < end; ++j)
            if (s.archives.empty() || s.archives.back() != claims_[j].archive)
                s.archives.push_back(claims_[j].archive);
        if (s.archives.size() > 1) {
            std::sort(s.archives.begin(), s.archives.end());
            shared.push_back(std::move(s));
        }
        k = end;
    }
    // The runs come by folder and then key; being stable, this keeps equal keys of different
    // folders in folder order.
    std::stable_sort(shared.begin(), shared.end(),
                     [](const Shared& x, const Shared& y) { return x.key < y.key; });
    return shared;
}

void ConflictScan::Add(ArchiveNames names, std::string_view folder, std::string_view fileName) {
    // Taken before the push, this number indexes paths_ and must equal the one FolderModel gives,
    // so both must grow together, once per call.
    const auto archive = static_cast<std::uint32_t>(paths_.size());
    folders_.Add(fileName, folder);
    paths_.push_back(std::move(names.path));
    for (std::string& map : names.maps) maps_.push_back({std::move(map), archive});
    for (std::string& entry : names.entries)
        folders_.Carry(archive, std::move(entry), FolderModel::Kind::Description);
    for (std::string& picture : names.pictures)
        folders_.Carry(archive, std::move(picture), FolderModel::Kind::Picture);
}

std::vector<Conflict> ConflictScan::Find() const {
    std::vector<Claim> maps = maps_;
    std::sort(maps.begin(), maps.end(), [this](const Claim& x, const Claim& y) {
        if (x.name != y.name) return x.name < y.name;
        const auto fx = folders_.FolderOf(x.archive), fy = folders_.FolderOf(y.archive);
        if (fx != fy) return fx < fy;
        return x.archive < y.archive;
    });
    std::vector<Conflict> conflicts;
    for (std::size_t k = 0; k < maps.size();) {
        const auto folder = folders_.FolderOf(maps[k].archive);
        std::size_t end = k + 1;
        while (end < maps.size() && maps[end].name == maps[k].name &&
               folders_.FolderOf(maps[end].archive) == folder)
            ++end;
        if (end - k > 1) {
            // The archives are listed by number, the winner found by rank: if z.pk3 is 0 and a.pk3
            // is 1, the list is 0, 1 and the winner is 0.
            Conflict c{false, maps[k].name, {}, maps[k].archive};
            for (std::size_t j = k; j < end; ++j) {
                c.archives.push_back(maps[j].archive);
                if (folders_.Rank(maps[j].archive) > folders_.Rank(c.winner))
                    c.winner = maps[j].archive;
            }
            conflicts.push_back(std::move(c));
        }
        k = end;
    }
    for (const FolderModel::Shared& s : folders_.SharedEntries()) {
        // Shared pictures are claims too, but are not reported as conflicts.
        if (s.kind != FolderModel::Kind::Description) continue;
        conflicts.push_back(
            {true, std::string(s.key), {s.archives.begin(), s.archives.end()}, s.winner});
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

// The code must match exactly, case included. ReadArchive's job looks the flag up in kGameTypes
// again and relies on finding it, so it should come from here.
std::optional<bool TMapInfoRecord::*> GameTypeFlag(std::string_view code) {
    for (const GameType& type : kGameTypes)
        if (type.code == code) return type.flag;
    return std::nullopt;
}

// False means the name cannot stand in the line, where a space would split it and a quote would
// end the string. A map already listed gives true.
bool Rotation::Add(const std::string& map) {
    if (map.empty()) return false;
    for (const char ch : map) {
        const auto c = static_cast<unsigned char>(ch);
        // Nor a name of other than ASCII: the game knows it by its own 8-bit
        // bytes, which the UTF-8 printed here are not.
        if (c <= 0x20 || c >= 0x7F || c == '"') return false;
    }
    // sorted_ serves only to find repeats, while maps_ keeps the order of first adding: b, a, b is
    // written as "map b map a".
    const auto at = std::lower_bound(sorted_.begin(), sorted_.end(), map);
    if (at != sorted_.end() && *at == map) return true;
    sorted_.insert(at, map);
    maps_.push_back(map);
    return true;
}

void Rotation::Write(std::ostream& out) const {
    out << "set sv_mapRotation \"gametype " << gametype_;
    for (const std::string& map : maps_) out << " map " << map;
    out << "\"\n";
}

}  // namespace zmi::report
