/*
 * Checks archives in two stages. CheckArchive reads one archive and records its entries, its
 * descriptions and the findings that need no other archive; FolderCheck::Add collects these
 * records, and Find judges them folder by folder, for hidden copies, missing map files, missing
 * pictures and undescribed maps. Find opens no archive again: it works from the records and the
 * folder model, and its binary searches need the order in which Read leaves entries and materials.
 * Lookups go by engine name, while the stored name is kept for the messages that Write prints.
 */
#include "check_run.h"

#include "mapinfo/arena_parser.h"
#include "mapinfo/engine_reading.h"
#include "mapinfo/game_files.h"
#include "mapinfo/level_shots.h"
#include "mapinfo/map_info.h"
#include "platform.h"
#include "report.h"
#include "text/ascii.h"
#include "zip/errors.h"
#include "zip/reader.h"

#include <algorithm>
#include <array>
#include <map>
#include <new>
#include <optional>
#include <set>
#include <span>

namespace zmi::report {
namespace {

using game_files::Game;
using Kind = FolderModel::Kind;

bool StartsWith(std::string_view s, std::string_view p) {
    return s.substr(0, p.size()) == p;
}

// A file right in `folder`, of no deeper path.
bool DirectlyIn(std::string_view key, std::string_view folder) {
    // The search for a further slash starts behind the folder, so `folder` must end with its own:
    // "levelshots/a.jpg" passes, "levelshots/x/a.jpg" does not.
    return StartsWith(key, folder) && key.find('/', folder.size()) == std::string_view::npos;
}

// Tries each game's naming of map files in turn and takes the first that fits, since the folder's
// game is not known while a single archive is read. Find asks again with the game it has settled
// on.
std::optional<std::string> MapFileMap(std::string_view stored) {
    for (const Game game : {Game::kCod, Game::kCod2, Game::kQuake3})
        if (auto map = game_files::MapOfFile(game, stored)) return map;
    return std::nullopt;
}

// The map an entry is of: a map file's, a picture's or a level file's stem.
std::string MapOfEntry(std::string_view key, Kind kind) {
    if (kind == Kind::MapFile) return MapFileMap(key).value_or("");
    if (kind != Kind::Picture) return {};
    const auto slash = key.rfind('/');
    const auto dot = key.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return {};
    // For "levelshots/mp_a.jpg" the slash is at 10 and the dot at 15, so 4 characters from 11 on
    // give "mp_a". Without a slash, npos + 1 wraps to 0 and the length comes out as the dot's
    // position.
    std::string stem(key.substr(slash + 1, dot - slash - 1));
    // The 11 is the length of "loadscreen_". An image without that prefix is named after a
    // material, so it gives no map.
    if (StartsWith(key, "images/")) return StartsWith(stem, "loadscreen_") ? stem.substr(11) : "";
    return stem;
}

// Expects an engine name, as the comparisons are exact. A level file (.csv) counts as a picture
// because it names the material of the map's loadscreen.
std::optional<Kind> KindOf(std::string_view key) {
    if (key.ends_with(".arena") || key == TMapInfo::kArenasTxt) return Kind::Description;
    if (MapFileMap(key)) return Kind::MapFile;
    if (DirectlyIn(key, "levelshots/") &&
        (key.ends_with(".jpg") || key.ends_with(".tga") || key.ends_with(".dds")))
        return Kind::Picture;
    if (DirectlyIn(key, "maps/mp/") && key.ends_with(".csv")) return Kind::Picture;
    if (DirectlyIn(key, "images/") && key.ends_with(".iwi")) return Kind::Picture;
    return std::nullopt;
}

// Fills `c` as it goes, so an exception leaves it partly filled, and CheckArchive clears up. A
// file without a ZIP end is reported through c.error and not by throwing.
void Read(const std::string& archive, CheckedArchive& c) {
    std::string opened = archive;
    std::string name = archive;
    // For standard input the file to open and the name to judge differ: the extension below is
    // taken from `name`, while the reader gets `opened`.
    if (archive == "-") {
        const platform::InputFile in = platform::StandardInput();
        if (in.path.empty()) throw EFOpenError(in.reason, in.reason);
        opened = in.path;
        name = in.name;
    }
    // Only ".pk3", in upper or lower case, counts as the older format; any other extension, or
    // none, makes the archive a Call of Duty 2 one.
    c.cod2 = text::LowerAscii(Extension(name)) != ".pk3";
    zip::ZipReader reader;
    reader.SetZipName(opened);
    reader.SetOpener(platform::OpenerFor(opened));
    reader.SetMessageHandler([&c](const zip::Message& m) {
        std::string w;
        if (!m.entry.empty()) w = std::string(m.entry) + ": ";
        c.warnings.push_back(w + std::string(m.text));
    });
    const zip::ZipReader::KeepOpen open(reader);
    // Only the entries the check asks about are kept, whatever else (a
    // pack's thousands of textures) the archive holds.
    reader.ReadZipByStoredName([](std::string_view stored) {
        // Most names are refused by their extension, before the name is copied.
        const std::string ext = text::LowerAscii(Extension(stored));
        // Of the many ".txt" names only arenas.txt is wanted, known first by its length.
        if (ext == ".txt")
            return stored.size() == TMapInfo::kArenasTxt.size() &&
                   game_files::EngineName(stored) == TMapInfo::kArenasTxt;
        if (ext != ".arena" && ext != ".bsp" && ext != ".d3dbsp" && ext != ".csv" &&
            ext != ".iwi" && ext != ".jpg" && ext != ".tga" && ext != ".dds")
            return false;
        // The extension was only a quick sieve. The full test needs the engine name, because the
        // folder decides as well: a .jpg outside levelshots/ is dropped here.
        return KindOf(game_files::EngineName(stored)).has_value();
    });
    if (!reader.FoundEnd()) {
        c.error = "not a ZIP archive";
        return;
    }
    std::vector<const zip::ZipReader::Entry*> kept;
    for (int i = 0; i < reader.Count(); ++i) kept.push_back(&reader.EntryAt(i));

    // Each entry the game would read of the archive is judged as the game
    // reads it; only loadscreens and the images level files name are
    // pictures among Call of Duty 2's many images.
    std::vector<std::pair<const zip::ZipReader::Entry*, std::string>> images;
    std::set<std::string, std::less<>> materials;
    for (const zip::ZipReader::Entry* e : kept) {
        std::string key = game_files::EngineName(e->storedName);
        const auto kind = KindOf(key);
        if (!kind) continue;
        if (*kind == Kind::Picture && StartsWith(key, "images/") &&
            !StartsWith(key, "images/loadscreen")) {
            // A level file that names this image may come later in the archive, so the decision
            // waits until the loop has gathered all materials.
            images.emplace_back(e, std::move(key));
            continue;
        }
        const auto unreadable = game_files::UnreadableByGame(reader, *e);
        if (unreadable)
            c.own.push_back(game_files::UnreadableFinding(*e, *unreadable, MapOfEntry(key, *kind)));
        if (*kind == Kind::Description && !unreadable) {
            std::string text;
            zip::StringSink sink(text);
            // If the count is still the same after a failed Extract, the reader gave no message of
            // its own and one is added below; otherwise the failure would be told twice.
            const std::size_t told = c.warnings.size();
            const auto outcome = reader.Extract(*e, sink, TMapInfo::kDescriptionLimit);
            if (outcome.result == zip::ZipReader::Extraction::Extracted) {
                ArenaParser parser(TMapInfo::kSlots);
                parser.Consume(
                    std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
                CheckedArchive::Description d{key, {}};
                // Records without a map name are dropped, as Find could look up neither a map file
                // nor a picture for them.
                for (TMapInfoRecord& record : parser.Finish())
                    if (!record.MapName.empty()) d.maps.push_back(std::move(record.MapName));
                c.descriptions.push_back(std::move(d));
                // The folder's share of the game's blocks is not known here:
                // each description is given the whole of it.
                std::size_t room = engine::kMostBlocks;
                for (check::Finding& f : engine::ReadsOtherwise(e->storedName, text, room))
                    c.own.push_back(std::move(f));
            } else if (outcome.result == zip::ZipReader::Extraction::TooLarge) {
                c.warnings.push_back(e->storedName + ": too large to be read");
            } else if (c.warnings.size() == told) {
                c.warnings.push_back(e->storedName +
                                     ": its bytes do not match their CRC-32; not checked");
            }
        }
        if (*kind == Kind::Picture && key.ends_with(".csv") && !unreadable) {
            std::string text;
            zip::StringSink sink(text);
            std::string material;
            if (reader.Extract(*e, sink, TMapInfo::kLevelFileLimit).result ==
                zip::ZipReader::Extraction::Extracted)
                if (auto named = level_shots::BriefingMaterial(text)) {
                    material = std::move(*named);
                    // The set holds the image's engine name, to match the keys put aside in
                    // `images`; the material itself goes to c.materials, where Find looks it up by
                    // level file.
                    materials.insert(game_files::EngineName(level_shots::LoadScreenName(material)));
                }
            // A level file that names no material, or cannot be extracted, is recorded with an
            // empty one, which Find treats as no picture.
            c.materials.emplace_back(key, std::move(material));
        }
        // This moves `key` away, so it has to stay the last use of it in the loop.
        c.entries.push_back({std::move(key), e->storedName, *kind});
    }
    for (auto& [e, key] : images) {
        if (!materials.contains(key)) continue;
        if (const auto unreadable = game_files::UnreadableByGame(reader, *e))
            c.own.push_back(game_files::UnreadableFinding(*e, *unreadable));
        c.entries.push_back({std::move(key), e->storedName, Kind::Picture});
    }
    // Find looks entries up by key with a binary search. The sort is stable so that, of two
    // entries with the same key, the search meets the one that came first in the archive.
    std::stable_sort(c.entries.begin(), c.entries.end(),
                     [](const auto& x, const auto& y) { return x.key < y.key; });
    std::sort(c.materials.begin(), c.materials.end());
}

}  // namespace

// Nothing may leave this function as an exception: each failure becomes the text in `error`. The
// inner try words the failure, and the outer one also catches an allocation that fails while that
// text is being made.
CheckedArchive CheckArchive(const std::string& archive) noexcept {
    CheckedArchive c;
    try {
        try {
            Read(archive, c);
        } catch (const std::bad_alloc&) {
            // Without this the std::exception handler below would take bad_alloc too and try to
            // build a message from it.
            throw;
        } catch (const EFOpenError& e) {
            c.error = platform::SystemText(e.reason().empty() ? e.what() : e.reason());
        } catch (const std::exception& e) {
            c.error = e.what();
        }
    } catch (...) {
        // Dropping what was gathered so far frees its memory before the message is set.
        c = {};
        c.error = "out of memory";
    }
    // Lists from a half-read archive would lead to wrong findings, such as a map file said to be
    // missing that was merely not reached. The warnings stay, since they tell what was met on the
    // way.
    if (!c.error.empty()) {
        c.entries.clear();
        c.descriptions.clear();
        c.own.clear();
    }
    return c;
}

void FolderCheck::Add(CheckedArchive archive, std::string shown, std::string_view folder,
                      std::string_view fileName) {
    // Find uses one number for the model's archive and for the index into paths_ and archives_, so
    // all three must grow together, once per call. The entries are passed on before `archive` is
    // moved from.
    const FolderModel::Archive a = folders_.Add(fileName, folder);
    for (const auto& e : archive.entries) folders_.Carry(a, e.key, e.kind);
    paths_.push_back(std::move(shown));
    archives_.push_back(std::move(archive));
}

std::vector<CheckFinding> FolderCheck::Find() const {
    std::vector<CheckFinding> found;
    const auto Text = [this](std::string_view bytes) { return codepage_.Utf8(bytes); };
    // Only for keys that archive `a` does carry: the search result is used without a test for the
    // end. The callers take their keys from the model's list of sharers or from the archive's own
    // descriptions, each of which has an entry too.
    const auto Stored = [this](std::size_t a, std::string_view key) -> const std::string& {
        const auto& entries = archives_[a].entries;
        const auto at =
            std::lower_bound(entries.begin(), entries.end(), key,
                             [](const auto& e, std::string_view k) { return e.key < k; });
        return at->stored;
    };
    // For findings about the folder as a whole, which belong to no line of a description; hence
    // the 0 as line.
    const auto Add = [&](std::size_t a, std::string_view entry, std::string_view map,
                         check::Problem problem, std::string message) {
        found.push_back({a, {Text(entry), Text(map), problem, std::move(message), 0}});
    };
    const auto A = [](std::size_t a) { return static_cast<FolderModel::Archive>(a); };

    // A finding on an entry counts only where this archive's copy is the one the game reads. The
    // copies that lose are reported as hidden instead.
    for (std::size_t a = 0; a < archives_.size(); ++a)
        for (const check::Finding& f : archives_[a].own)
            if (folders_.Wins(A(a), game_files::EngineName(f.entry)))
                found.push_back(
                    {a, {Text(f.entry), Text(f.map), f.problem, Text(f.message), f.line}});

    for (const FolderModel::Shared& s : folders_.SharedEntries()) {
        if (s.kind == Kind::Other) continue;
        // Every holder but the winner gets a finding: if archives 0, 1 and 2 share an entry and 2
        // wins, 0 and 1 are each told that the copy in 2 hides theirs.
        for (const FolderModel::Archive a : s.archives)
            if (a != s.winner)
                Add(a, Stored(a, s.key), MapOfEntry(s.key, s.kind), check::Problem::kHidden,
                    "hidden by the copy in " + paths_[s.winner] + ", which the game reads instead");
    }

    // A .pk3 folder is the Quake III family's where its map files stand in
    // maps/ and none in maps/mp/, as Call of Duty's do.
    std::map<FolderModel::Folder, std::pair<bool, bool>> layout;  // Quake III's, Call of Duty's
    std::map<FolderModel::Folder, FolderModel::Archive> some;
    for (std::size_t a = 0; a < archives_.size(); ++a) {
        const FolderModel::Folder folder = folders_.FolderOf(A(a));
        // One archive per folder is enough for Carried to ask the model about that folder. This
        // stands before the `continue` because Call of Duty 2 folders need theirs too: Carried
        // uses at(), which throws for a folder without one.
        some.try_emplace(folder, A(a));
        if (archives_[a].cod2) continue;
        for (const auto& e : archives_[a].entries) {
            if (e.kind != Kind::MapFile) continue;
            if (game_files::MapOfFile(Game::kQuake3, e.key)) layout[folder].first = true;
            if (game_files::MapOfFile(Game::kCod, e.key)) layout[folder].second = true;
        }
    }
    // An archive that is not .pk3 is Call of Duty 2's. For the others, Quake III needs a map file
    // of its layout and none of Call of Duty's in the folder; with both, or with no map files at
    // all, the answer is Call of Duty.
    const auto GameOf = [&](std::size_t a) {
        if (archives_[a].cod2) return Game::kCod2;
        const auto at = layout.find(folders_.FolderOf(A(a)));
        return at != layout.end() && at->second.first && !at->second.second ? Game::kQuake3
                                                                            : Game::kCod;
    };
    // The archive whose copy of `key` the game reads in the folder of `a`, or none where no
    // archive there has it.
    const auto Carried = [&](std::size_t a, const std::string& key) {
        return folders_.Winner(some.at(folders_.FolderOf(A(a))), key);
    };
    // The picture the game would show of a map, where the folder has it.
    const auto PictureOf = [&](std::size_t a, const std::string& map) {
        return game_files::PictureOf(
            GameOf(a), map, [&](const std::string& n) { return Carried(a, n).has_value(); },
            [&](const std::string& levelFile) -> std::optional<std::string> {
                const auto holder = Carried(a, levelFile);
                if (!holder) return std::nullopt;
                const auto& materials = archives_[*holder].materials;
                // An empty material sorts before any other, so the search lands on the first pair
                // with this level file, whatever its material.
                const auto at =
                    std::lower_bound(materials.begin(), materials.end(),
                                     std::pair<std::string, std::string>(levelFile, {}));
                if (at == materials.end() || at->first != levelFile || at->second.empty())
                    return std::nullopt;
                return at->second;
            });
    };

    // Holds the maps that each folder's descriptions name. It must be complete before the map
    // files are gone through, because a map's description may sit in a later archive than its map
    // file.
    std::map<FolderModel::Folder, std::set<std::string, std::less<>>> described;
    for (std::size_t a = 0; a < archives_.size(); ++a)
        for (const auto& d : archives_[a].descriptions) {
            // A description that another archive overrides is never read by the game, so the maps
            // it names do not count as described.
            if (!folders_.Wins(A(a), d.key)) continue;
            const std::string& entry = Stored(a, d.key);
            std::set<std::string_view> told;
            for (const std::string& map : d.maps) {
                // A map named twice in one description is reported once. The views in `told` point
                // into d.maps, which does not change during the loop.
                if (!told.insert(map).second) continue;
                described[folders_.FolderOf(A(a))].insert(map);
                const std::string mapFile = game_files::MapFileName(GameOf(a), map);
                if (!Carried(a, mapFile))
                    Add(a, entry, map, check::Problem::kNoMapFile,
                        "no archive of this folder carries its map file " + Text(mapFile) +
                            ": the server cannot load it");
                if (!PictureOf(a, map))
                    Add(a, entry, map, check::Problem::kNoLevelShot,
                        "no archive of this folder carries a picture the game would show of it");
            }
        }
    for (std::size_t a = 0; a < archives_.size(); ++a)
        for (const auto& e : archives_[a].entries) {
            if (e.kind != Kind::MapFile || !folders_.Wins(A(a), e.key)) continue;
            const auto map = game_files::MapOfFile(GameOf(a), e.key);
            // KindOf accepted the entry under the layout of any of the three games; under this
            // folder's own game it may be no map file at all.
            if (!map) continue;
            // For a folder without descriptions this creates an empty set, and each map file the
            // game reads there is then reported.
            const auto& names = described[folders_.FolderOf(A(a))];
            if (!names.contains(*map))
                Add(a, e.stored, *map, check::Problem::kNoDescription,
                    "no description of this folder names the map: it never appears in the "
                    "game's menu");
        }
    // Groups the findings by archive. Being stable, it keeps the order of the passes within each:
    // the archive's own findings, hidden copies, what descriptions lack, then undescribed maps.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& x, const auto& y) { return x.archive < y.archive; });
    return found;
}

// Hands the output over in pieces, one call per finding, with the JSON brackets as calls of their
// own. `found` must come from this object's Find, since its archive numbers index paths_.
void FolderCheck::Write(const std::function<void(std::string_view)>& out,
                        const std::vector<CheckFinding>& found, bool json) const {
    std::string line;
    if (json) out("[");
    for (std::size_t i = 0; i < found.size(); ++i) {
        const auto& [a, f] = found[i];
        if (json) {
            // The comma goes before every object but the first, so none trails at the end, and an
            // empty list gives "[]". A finding that concerns no map has null there and not an
            // empty string.
            line = (i ? ",\n " : "") + std::string("{\"path\": ") + JsonText(paths_[a]) +
                   ", \"entry\": " + JsonText(f.entry) +
                   ", \"map\": " + (f.map.empty() ? std::string("null") : JsonText(f.map)) +
                   ", \"problem\": " + JsonText(check::ProblemName(f.problem)) +
                   ", \"message\": " + JsonText(f.message) + "}";
        } else {
            line = Printable(paths_[a]) + ": " + Printable(f.entry) + ": " +
                   (f.map.empty() ? std::string() : "map " + Printable(f.map) + ": ") +
                   Printable(f.message) + "\n";
        }
        out(line);
    }
    if (json) out("]\n");
}

}  // namespace zmi::report
