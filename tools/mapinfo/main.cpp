// mapinfo: lists the maps that Call of Duty map archives describe.
#include "check_run.h"
#include "checksums.h"
#include "export.h"
#include "job.h"
#include "options.h"
#include "platform.h"
#include "pool.h"
#include "progress.h"
#include "report.h"
#include "scan.h"
#include "text/encoding.h"
#include "thumbnail.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

namespace {

// Turns a command line into one run over a list of archives and ends with an exit status. main
// parses the options, expands folders into archives and drops repeats where a mode compares
// archives; it then hands over to Check or Checksums, or does the listing, export, conflicts and
// rotation itself. Archives are read through a pool and their results taken in archive order, from
// a ring of slots indexed by i % window. Judgements that depend on several archives wait until the
// reading is over. Results go through Output and messages straight to standard error, so the
// listing flushes the one before writing the other.
constexpr const char* kUsage =
    "usage: mapinfo [--json | --csv] [-r] [-j N] [--codepage N] PATH...\n"
    "       mapinfo [--conflicts] [--rotation GAMETYPE] [-r] [-j N] PATH...\n"
    "       mapinfo --levelshots DIR [--force] [-r] PATH...\n"
    "       mapinfo --check [--json] [-r] [-j N] PATH...\n"
    "       mapinfo --checksums [-r] [-j N] PATH...\n"
    "       mapinfo --thumbnail SIZE ARCHIVE OUT.png\n"
    "\n"
    "Lists the maps that the .arena descriptions inside Call of Duty map archives\n"
    "(.pk3 for Call of Duty and United Offensive, .iwd for Call of Duty 2) name:\n"
    "the archive's kind, how many maps it holds, and for each map its display name,\n"
    "its in-game name, the game types it supports, and the picture the archive\n"
    "holds of it (its level shot or load screen), if any. Quake III family archives\n"
    "(OpenArena) too: their scripts/arenas.txt is read first, \"type\" as \"gametype\".\n"
    "\n"
    "A PATH that is a folder stands for its .pk3 and .iwd files (any letter case),\n"
    "in byte order of their paths; other PATHs are read as archives, in the order given.\n"
    "\n"
    "Options and PATHs come in any order, and \"--\" ends the options. A long option's\n"
    "value follows it or an \"=\" (--rotation=dm), and its name may be shortened where\n"
    "no other option's begins the same (--rot); short options bundle (-rj 2), and\n"
    "-j's value may be attached (-j2).\n"
    "\n"
    "  --json            one JSON array, one object per archive, its \"kind\" as --csv\n"
    "                    names it (null where the archive cannot be read)\n"
    "  --csv             a header row, then one row per map:\n"
    "                    archive,kind,mapName,longName,dm,tdm,ctf,sd,hq,bel,re,checksum\n"
    "                    (kind cod1 or cod2; game types 1 or 0; the archive's pure\n"
    "                    checksum, as --checksums prints it)\n"
    "  -r                with folders, their sub-folders too (links to folders are not entered)\n"
    "  -j N              read N archives at once (default: one per core; 1 reads one by one)\n"
    "  --conflicts       instead of the listing, each in-game map name and each map\n"
    "                    description (.arena entry) that more than one archive of one\n"
    "                    folder carries, with the archive the game uses: of a folder's\n"
    "                    own archives, the one whose file name sorts last with a-z as\n"
    "                    capitals (so _ after every letter); its copy of an entry hides\n"
    "                    the others; one file reached twice is one archive\n"
    "  --rotation GAMETYPE\n"
    "                    instead of the listing, the server's map rotation of every map\n"
    "                    that supports GAMETYPE (dm, tdm, ctf, sd, hq, bel or re, in\n"
    "                    any case; Call of Duty 2 has no bel or re), of the winning\n"
    "                    descriptions; each map left out said on standard error, and\n"
    "                    an empty rotation there alone, with exit status 1\n"
    "  --check           instead of the listing, what the game will make of each\n"
    "                    folder, one line per finding, PATH: ENTRY: MESSAGE (with\n"
    "                    --json an array of objects: path, entry, map, problem,\n"
    "                    message); the problems: no-map-file, no-description,\n"
    "                    no-levelshot, unreadable-by-game, hidden (a description,\n"
    "                    map file or picture hidden by a later archive's copy) and\n"
    "                    engine-reads-otherwise (a description the game's code reads\n"
    "                    otherwise than the listing shows, with the line)\n"
    "  --levelshots DIR  write each map's picture into DIR as MAPNAME.png (decoded),\n"
    "                    or MAPNAME.jpg with a JPEG's own bytes, and list what was written;\n"
    "                    of one map name's pictures only the one the game shows\n"
    "  --checksums       instead of the listing, each archive's pure checksum as the\n"
    "                    game's server compares it, one line CHECKSUM PATH each; folder\n"
    "                    by folder (with -r each sub-folder apart, an archive named as\n"
    "                    an argument with the folder it stands in), each folder's\n"
    "                    archives in the game's search order, the one that wins first\n"
    "  --force           with --levelshots, replace files already there with other bytes\n"
    "  --codepage N      the archives' texts are in code page N (a Windows number:\n"
    "                    1252, 1250, 1251, 437, 28591, 65001 for UTF-8, ...); the\n"
    "                    default is 1252 on Linux, the system's ANSI code page on\n"
    "                    Windows. What is printed is UTF-8 (on a Windows console,\n"
    "                    its characters); a path's bytes that are no UTF-8 show as \\xNN\n"
    "  --thumbnail SIZE ARCHIVE OUT.png\n"
    "                    write the thumbnail Explorer shows of ARCHIVE (its first map's\n"
    "                    picture, at 4:3 within SIZE x SIZE pixels) to OUT.png; exit\n"
    "                    status 1 and no file when it has none or cannot be read\n"
    "  -h, --help        this text\n"
    "  --version         the version, as the Windows library and installer carry it\n"
    "\n"
    "With more than 200 archives, a count of those read so far on standard error when\n"
    "it is a terminal.\n"
    "\n"
    "A file that is no ZIP archive is told as such. Entries that cannot be read (an\n"
    "unknown method, encryption, a bad CRC-32) are warned of on standard error,\n"
    "each once, naming the entry; --json carries them as the archive's \"warnings\".\n"
    "\n"
    "Exit status: 0 when every archive was read whole (and every picture written), 1\n"
    "when any could not be or gave a warning (the others are still listed), when\n"
    "--rotation found no map, or when standard output could not be written, 2 for a\n"
    "usage error (one line on standard error says what is wrong), 3 when --conflicts\n"
    "or --check found any (and every archive was read).\n";

// One line of what is wrong, and where to read more: the whole text would
// push the reason off a small terminal.
int Usage(const std::string& problem) {
    zmi::platform::WriteErr("mapinfo: " + problem + "\nTry 'mapinfo --help'.\n");
    return 2;
}

// Standard output, gathered into writes of some size. The first write that
// fails is reported, once, and nothing more is written: the status is then 1.
class Output {
public:
    void Add(std::string_view bytes) {
        // After a failed write new bytes are dropped here, so a long run does not gather text that
        // can no longer be written.
        if (!failed_) pending_ += bytes;
        // Tested after the append, so a piece is not split: 60,000 bytes waiting and a piece of
        // 10,000 go out as one write of 70,000.
        if (pending_.size() >= kChunk) Flush();
    }
    // No destructor does this, so a caller must flush before it asks failed(); otherwise the last
    // bytes are lost and their failure goes unnoticed.
    void Flush() {
        if (failed_ || pending_.empty()) return;
        std::string reason;
        if (!zmi::platform::WriteOut(pending_, reason)) {
            failed_ = true;
            zmi::platform::WriteErr("mapinfo: standard output: " + reason + "\n");
        }
        // Cleared after a failure too: the bytes are not tried again.
        pending_.clear();
    }
    bool failed() const { return failed_; }

private:
    static constexpr std::size_t kChunk = 64 * 1024;
    std::string pending_;
    bool failed_ = false;
};

// The path is made printable here but the reason is written as it comes, so callers pass text
// taken from an archive through Printable first.
void Say(const std::string& path, std::string_view reason) {
    zmi::platform::WriteErr("mapinfo: " + zmi::report::Printable(zmi::platform::Shown(path)) +
                            ": " + std::string(reason) + "\n");
}

// Where an archive stands, as the game loads folders: what is the same for
// every archive of its folder and only for them, and its own file name.
struct Place {
    // A key to compare, not a path to open: "device:file" in numbers, or the folder's spelling
    // behind a "/" when the system gives no identity.
    std::string folder;
    std::string name;
};

// The system is asked about each folder once: the thousands of archives of a
// scan lie in a few folders.
class Places {
public:
    // Splits the path after its last separator and swaps the folder part for its key: "d/a.pk3" is
    // looked up as "d/" with the name "a.pk3", a bare "a.pk3" as ".". The key for standard input
    // begins with a zero byte, which neither kind of folder key does; its length is given because
    // the literal would otherwise end at that byte.
    Place Of(const std::string& path) {
        // Standard input lies in no folder and shares none with another archive.
        if (path == "-") return {std::string("\0-", 2), path};
#ifdef _WIN32
        // The colon counts as well, so "C:a.pk3" divides into "C:" and "a.pk3".
        const auto slash = path.find_last_of("/\\:");
#else
        const auto slash = path.find_last_of('/');
#endif
        // The separator stays on the folder: "/a.pk3" gives "/", where cutting before it would
        // leave an empty name.
        const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
        auto [at, added] = keys_.try_emplace(folder);
        if (added) {
            // One folder however it is named ("d/", "./d/", a link to it).
            const auto identity = zmi::platform::IdentityOf(folder);
            // The colon keeps the two numbers apart: device 1 with file 23 is "1:23", device 12
            // with file 3 is "12:3". Without an identity, two spellings of one folder count as two
            // folders.
            at->second =
                identity ? std::to_string(identity->device) + ":" + std::to_string(identity->file)
                         : "/" + folder;
        }
        return {at->second, slash == std::string::npos ? path : path.substr(slash + 1)};
    }

private:
    // From a folder as it is spelt to its key. Two spellings are two entries that can hold the
    // same key, and a folder without an identity is remembered too, so it is not asked about
    // again.
    std::map<std::string, std::string, std::less<>> keys_;
};

// Of each map that a winning description names, the picture the game shows:
// the winning copy of the picture's entry, from the archive whose description
// wins the load order where several name the map. Of one map name in several
// folders, the first folder's, as the export writes one file per name. Per
// archive, the maps with the pictures it gives.
std::vector<std::vector<std::pair<std::string, std::string>>> PicturesShown(
    const zmi::report::FolderModel& folders,
    const std::vector<std::vector<zmi::report::Outcome::Described>>& pictured) {
    using Archive = zmi::report::FolderModel::Archive;
    // The best candidate so far for one map name within one folder.
    struct Pick {
        // The archive whose description wins; the picture itself may come from another, which is
        // settled only when the choice is made below.
        Archive archive;
        std::string picture;
        // When the map was first met in its folder. It stays when a later archive takes the pick
        // over, so the map keeps its place in the export.
        std::size_t order;
    };
    // The folder is part of the key because ranks are compared only between archives of one
    // folder.
    std::map<std::pair<std::uint32_t, std::string>, Pick> best;
    std::map<std::string, std::uint32_t, std::less<>> firstFolder;
    std::size_t order = 0;
    for (std::size_t i = 0; i < pictured.size(); ++i) {
        // The position in `pictured` serves as the archive's number in `folders`, so both must
        // have been filled in the same archive order.
        const auto a = static_cast<Archive>(i);
        for (const auto& d : pictured[i]) {
            // This comes before firstFolder is touched: a hidden description must not claim the
            // map name for its folder.
            if (!folders.Wins(a, d.description)) continue;
            const std::uint32_t folder = folders.FolderOf(a);
            firstFolder.try_emplace(d.map, folder);
            // order++ runs even when the key is already there, so the numbers can have gaps: if
            // the second of three descriptions repeats the first's map, the two picks get 0 and 2.
            // Only their sequence matters.
            const auto [at, added] = best.try_emplace({folder, d.map}, Pick{a, d.picture, order++});
            // Strictly greater, so when one archive describes a map twice, the picture of its
            // first description stays.
            if (!added && folders.Rank(a) > folders.Rank(at->second.archive)) {
                at->second.archive = a;
                at->second.picture = d.picture;
            }
        }
    }
    std::vector<std::tuple<std::size_t, Archive, std::string, std::string>> chosen;
    for (const auto& [place, pick] : best) {
        // at() finds an entry for each map, since the loop above enters the name in firstFolder
        // before it adds to `best`.
        if (firstFolder.at(place.second) != place.first) continue;
        // Description and picture are decided apart: if b.pk3 has the winning description and
        // z.pk3 the winning copy of the picture's entry, z.pk3 gives the picture. Where the model
        // names no winner, the description's archive is taken.
        const auto winner = folders.Winner(pick.archive, pick.picture).value_or(pick.archive);
        chosen.emplace_back(pick.order, winner, place.second, pick.picture);
    }
    // The order numbers differ from pick to pick, so they alone decide the sort.
    std::sort(chosen.begin(), chosen.end());
    // An archive that gives no picture keeps an empty list, which is not the same as no list at
    // all: without one, the export writes each map's own picture.
    std::vector<std::vector<std::pair<std::string, std::string>>> picks(pictured.size());
    for (auto& [at, archive, map, picture] : chosen)
        picks[archive].emplace_back(std::move(map), std::move(picture));
    return picks;
}

// mapinfo --check: every archive read once, and the folders judged when all are in.
int Check(const std::vector<std::string>& archives, bool json, unsigned jobs,
          const zmi::text::Codepage& codepage, int status) {
    const unsigned threads = jobs ? jobs : zmi::pool::Cores();
    // Bounds the results held at once, however many archives are named: 8 threads give 32 slots.
    const std::size_t window = std::size_t{4} * threads;
    std::vector<zmi::report::CheckedArchive> slots(window);
    zmi::report::Progress progress(archives.size(),
                                   archives.size() > 200 && zmi::platform::ErrorIsTerminal(),
                                   [](std::string_view line) { zmi::platform::WriteErr(line); });
    zmi::report::FolderCheck check(codepage);
    Places places;
    zmi::pool::RunInOrder(
        archives.size(), threads, window,
        [&](std::size_t i) { slots[i % window] = zmi::report::CheckArchive(archives[i]); },
        [&](std::size_t i) {
            // Archive i + window uses this same slot, so its content must be taken out and the
            // slot emptied before this step ends.
            zmi::report::CheckedArchive& c = slots[i % window];
            if (!c.error.empty() || !c.warnings.empty()) {
                progress.Clear();
                status = 1;
            }
            // Warnings go through the archives' code page to become UTF-8 before Printable sees
            // them.
            for (const std::string& w : c.warnings)
                Say(archives[i], zmi::report::Printable(codepage.Utf8(w)));
            if (!c.error.empty()) Say(archives[i], zmi::report::Printable(c.error));
            // `places` and `check` are touched only in this in-order step, not in the reading
            // step, which runs for several archives at once.
            const Place place = places.Of(archives[i]);
            // An archive that could not be read is added as well, so the folder's picture has no
            // gap.
            check.Add(std::move(c), zmi::platform::Shown(archives[i]), place.folder, place.name);
            c = {};
            progress.Show(i + 1);
        });
    progress.Clear();
    // Only now can findings be made: whether a copy is hidden depends on the other archives of its
    // folder.
    const auto found = check.Find();
    Output out;
    check.Write([&out](std::string_view piece) { out.Add(piece); }, found, json);
    out.Flush();
    if (out.failed()) return 1;
    // 3 is given only when nothing else went wrong: findings together with an unreadable archive
    // give 1.
    return status == 0 && !found.empty() ? 3 : status;
}

// mapinfo --checksums: the directories read side by side, each failure told
// in the scan's order as its turn comes, then the lines folder by folder, in
// the order the scan first meets them, each in the game's search order.
int Checksums(const std::vector<std::string>& archives, unsigned threads, std::size_t window,
              int status) {
    // One element per archive, not a ring, because the lines are written after the last read and
    // in another order. Each read fills its own element, and an empty one marks a failure.
    std::vector<std::optional<std::int32_t>> sums(archives.size());
    std::vector<std::string> errors(window);
    zmi::pool::RunInOrder(
        archives.size(), threads, window,
        [&](std::size_t i) {
            // The slot may still hold the message of archive i - window.
            errors[i % window].clear();
            sums[i] = zmi::report::ReadChecksum(archives[i], errors[i % window]);
        },
        [&](std::size_t i) {
            if (sums[i]) return;
            Say(archives[i], zmi::report::Printable(errors[i % window]));
            status = 1;
        });
    // Each archive is added, failed ones too, so that the model's numbers are also the positions
    // in `sums` and `archives`.
    zmi::report::FolderModel folders;
    Places places;
    for (const std::string& archive : archives) {
        const Place place = places.Of(archive);
        folders.Add(place.name, place.folder);
    }
    std::set<zmi::report::FolderModel::Folder> written;
    Output out;
    for (std::size_t i = 0; i < archives.size(); ++i) {
        const auto folder = folders.FolderOf(static_cast<zmi::report::FolderModel::Archive>(i));
        // The first archive met of a folder writes the folder's whole block. With archives from
        // folders A, B and A again, both of A's come first, then B's.
        if (!written.insert(folder).second) continue;
        // Archives without a sum are passed over here; their failure was told while reading.
        for (const auto a : folders.SearchOrder(folder))
            if (sums[a])
                out.Add(std::to_string(*sums[a]) + " " +
                        zmi::report::Printable(zmi::platform::Shown(archives[a])) + "\n");
    }
    out.Flush();
    return out.failed() ? 1 : status;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args = zmi::platform::Arguments(argc, argv);
    // A mode of its own, as file managers call it: it takes no other option and
    // prints no listing.
    if (!args.empty() && args[0] == "--thumbnail") {
        // Text in `problem` marks a usage error and takes precedence over the returned status;
        // when it is empty, the status stands.
        std::string problem;
        const int status = zmi::report::WriteThumbnail(std::span(args).subspan(1), problem);
        return problem.empty() ? status : Usage(problem);
    }
    auto parsed = zmi::report::ParseOptions(args);
    if (const auto* error = std::get_if<zmi::report::UsageError>(&parsed))
        return Usage(error->problem);
    if (const auto* request = std::get_if<zmi::report::Request>(&parsed)) {
        Output out;
        out.Add(*request == zmi::report::Request::Help ? kUsage : "mapinfo " ZMI_VERSION_TEXT "\n");
        out.Flush();
        return out.failed() ? 1 : 0;
    }
    // The two other alternatives have returned above, so this get cannot throw. The reference is
    // not const because the code page is filled in below.
    zmi::report::Options& options = std::get<zmi::report::Options>(parsed);
    std::optional<zmi::report::ExportOptions> exporting;
    if (options.levelshots) exporting = zmi::report::ExportOptions{*options.levelshots};
    using zmi::report::Form;
    // ParseOptions has refused the pairs that would contradict each other, such as --levelshots
    // with --json. --check and --checksums return before the form is used.
    const Form form = exporting                               ? Form::Export
                      : options.conflicts || options.rotation ? Form::Names
                      : options.json                          ? Form::Json
                      : options.csv                           ? Form::Csv
                                                              : Form::Text;
    // Must be set before the export options and the job take its address; both point into
    // `options` from then on.
    if (!options.codepage) options.codepage = zmi::text::Codepage::Default();
    if (exporting) {
        exporting->replace = options.force;
        exporting->codepage = &*options.codepage;
        std::string why;
        // Done before any archive is read, so a folder that cannot be made ends the run at once.
        if (!zmi::platform::MakeFolders(exporting->folder, why)) {
            Say(exporting->folder, why);
            return 1;
        }
    }

    int status = 0;
    // A folder's archives take the folder argument's place in the order.
    std::vector<std::string> archives;
    for (const std::string& path : options.paths) {
        if (!zmi::platform::IsFolder(path)) {
            archives.push_back(path);
            continue;
        }
        // A folder that cannot be read does not stop the run: it sets the status to 1 and the
        // other paths are still taken.
        for (std::string& found :
             zmi::platform::ArchivesIn(path, options.recursive,
                                       [&status](const std::string&folder, const std::string&why) {
                                           Say(folder, "the folder cannot be read: " + why);
                                           status = 1;
                                       }))
            archives.push_back(std::move(found));
    }

    // An archive named twice, or reached through two folders or links, is
    // one archive: it would be found in conflict with itself.
    if (options.conflicts || options.rotation || exporting || options.checking ||
        options.checksums) {
        std::set<zmi::platform::FileIdentity> seen;
        std::erase_if(archives, [&seen](const std::string& archive) {
            // Standard input and files without an identity are kept, however often they are named,
            // so that reading them can still report what is wrong.
            const auto identity =
                archive == "-" ? std::nullopt : zmi::platform::IdentityOf(archive);
            return identity && !seen.insert(*identity).second;
        });
    }

    if (options.checking)
        return Check(archives, options.json, options.jobs, *options.codepage, status);
    const unsigned threads = options.jobs ? options.jobs : zmi::pool::Cores();
    const std::size_t window = std::size_t{4} * threads;
    if (options.checksums) return Checksums(archives, threads, window, status);

    // Shared by the reads running side by side, so it stays const; the export copies it where an
    // archive needs settings of its own. A rotation sets `conflicts` too, because it needs the
    // description names to tell which copy wins.
    const zmi::report::Job job{
        .form = form,
        .exporting = exporting ? &*exporting : nullptr,
        .conflicts = options.conflicts || options.rotation.has_value(),
        .rotation = options.rotation ? zmi::report::GameTypeFlag(*options.rotation) : std::nullopt,
        .codepage = &*options.codepage};
    std::vector<zmi::report::Outcome> slots(window);

    // Only the pictures the game shows are written: of each map its winning
    // description names, the winning copy of its picture's entry. A first
    // pass finds which archive holds which picture; the export itself reports
    // what that pass cannot read.
    std::vector<std::vector<std::pair<std::string, std::string>>> picks;
    Places places;
    if (exporting) {
        zmi::report::Job names{.form = Form::Names,
                               .conflicts = true,
                               .pictured = true,
                               .codepage = &*options.codepage};
        zmi::report::ConflictScan held;
        std::vector<std::vector<zmi::report::Outcome::Described>> pictured(archives.size());
        zmi::pool::RunInOrder(
            archives.size(), threads, window,
            [&](std::size_t i) {
                slots[i % window] = zmi::report::Outcome{};
                zmi::report::ReadArchive(names, archives[i], slots[i % window]);
            },
            [&](std::size_t i) {
                zmi::report::Outcome& o = slots[i % window];
                const Place place = places.Of(archives[i]);
                // Added in archive order, one for each archive, which keeps the model's numbers
                // equal to the positions in `pictured` that PicturesShown relies on.
                held.Add(std::move(o.names), place.folder, place.name);
                pictured[i] = std::move(o.pictured);
                o = zmi::report::Outcome{};
            });
        picks = PicturesShown(held.Folders(), pictured);
    }
    // Runs for several archives at once: it writes only to its own slot and only reads what is
    // shared.
    const auto Read = [&](std::size_t i) {
        zmi::report::Outcome& o = slots[i % window];
        o = zmi::report::Outcome{};
        if (!exporting) return zmi::report::ReadArchive(job, archives[i], o);
        // A copy for each archive, since `picks` differs between archives being read at the same
        // time. `mine` and `own` are locals and must outlive the ReadArchive call that is given
        // their addresses.
        zmi::report::ExportOptions mine = *exporting;
        mine.picks = &picks[i];
        zmi::report::Job own = job;
        own.exporting = &mine;
        zmi::report::ReadArchive(own, archives[i], o);
    };

    zmi::report::Progress progress(archives.size(),
                                   archives.size() > 200 && zmi::platform::ErrorIsTerminal(),
                                   [](std::string_view line) { zmi::platform::WriteErr(line); });
    zmi::report::ConflictScan scan;
    // Each archive's maps of the game type, kept until every copy of each
    // description is known.
    std::vector<std::vector<zmi::report::Outcome::Described>> described(
        options.rotation ? archives.size() : 0);
    zmi::report::Rotation rotated(options.rotation.value_or(""));
    Output out;
    if (form == Form::Json) out.Add("[");
    if (form == Form::Csv) {
        std::ostringstream header;
        zmi::report::WriteCsvHeader(header);
        out.Add(std::move(header).str());
    }
    // Text output puts a blank line between archives, so only after one that printed.
    bool printed = false;
    // Takes the results in archive order, so output, messages and the scan's numbering do not
    // depend on which read ends first.
    const auto Deliver = [&](std::size_t i) {
        zmi::report::Outcome& o = slots[i % window];
        // The count is also cleared before plain output, as both may share one terminal.
        if (!o.err.empty() || o.fault || (progress.Active() && !o.out.empty())) progress.Clear();
        // What was printed of the archives before goes out before this one's messages.
        if (!o.err.empty() || o.fault) out.Flush();
        zmi::platform::WriteErr(o.err);
        if (o.fault) Say(archives[i], o.fault);
        if (form == Form::Text && printed && !o.out.empty()) out.Add("\n");
        // The comma depends on the position, not on what was printed, so each archive must yield
        // one object; one with a fault gets its error object just below.
        if (form == Form::Json && i > 0) out.Add(",\n ");
        if (o.fault && form == Form::Json) {
            std::ostringstream error;
            zmi::report::WriteJsonArchive(error,
                                          {zmi::platform::Shown(archives[i]), nullptr, o.fault});
            out.Add(std::move(error).str());
        }
        printed = printed || !o.out.empty();
        out.Add(o.out);
        // While the count is shown, an archive's lines go out before the count is drawn again,
        // instead of waiting for a full chunk.
        if (progress.Active()) out.Flush();
        if (o.failed) status = 1;
        if (options.conflicts || options.rotation) {
            const Place place = places.Of(archives[i]);
            // A rotation asks only which descriptions win.
            if (!options.conflicts) o.names.maps.clear();
            // The scan numbers archives as they are added, so this must run for each one, even
            // with no names, or the rotation's question by index below would meet the wrong
            // archive.
            scan.Add(std::move(o.names), place.folder, place.name);
        }
        // The test also guards the index: without a rotation the vector is empty.
        if (options.rotation) described[i] = std::move(o.rotation);
        o = zmi::report::Outcome{};
        progress.Show(i + 1);
    };
    zmi::pool::RunInOrder(archives.size(), threads, window, Read, Deliver);
    progress.Clear();
    // With no archives at all the two brackets still make a valid empty array, "[]".
    if (form == Form::Json) out.Add("]\n");
    std::ostringstream names;
    if (options.conflicts) {
        const auto found = scan.Find();
        scan.Write(names, found);
        // Does not replace a 1 already set by an archive that failed.
        if (!found.empty() && status == 0) status = 3;
    }
    // Wins is asked first, so a hidden description is neither added nor complained about. A name
    // the rotation refuses is told but leaves the status as it is.
    if (options.rotation) {
        // Only the maps of the descriptions the game reads.
        for (std::size_t i = 0; i < described.size(); ++i)
            for (const auto& d : described[i])
                if (scan.Folders().Wins(static_cast<std::uint32_t>(i), d.description) &&
                    !rotated.Add(d.map))
                    Say(archives[i], zmi::report::Printable(d.map) +
                                         ": a name the rotation line cannot carry; left out");
        // An empty line would pass for a rotation, and leave the server none.
        if (rotated.empty()) {
            zmi::platform::WriteErr("mapinfo: no map of these archives supports " +
                                    *options.rotation + "; the rotation is empty\n");
            // Set outright, so it also replaces the 3 that --conflicts may have given in the same
            // run.
            status = 1;
        } else {
            rotated.Write(names);
        }
    }
    // Conflicts come before the rotation when both were asked for, and both after the listing text
    // already gathered.
    out.Add(std::move(names).str());
    out.Flush();
    // Output that could not be written outranks the other results, even a 3.
    return out.failed() ? 1 : status;
}
