#include "job.h"

#include "mapinfo/game_types.h"
#include "platform.h"
#include "report.h"
#include "text/ascii.h"
#include "zip/errors.h"
#include "zip/format.h"

#include <algorithm>
#include <memory>
#include <new>
#include <set>
#include <sstream>

namespace zmi::report {
namespace {

std::string Text(const Job& job, std::string_view bytes) {
    return job.codepage ? job.codepage->Utf8(bytes) : std::string(bytes);
}

void Read(const Job& job, const std::string& archive, Outcome& o) {
    const std::string path = platform::Shown(archive);
    std::unique_ptr<const TMapInfo> table;
    std::string error;
    std::vector<std::string> warnings;
    std::set<std::string, std::less<>> named;
    LevelShotsOfTable described;
    // Decided before reading, so that an archive that cannot be read is still
    // reported as of Call of Duty 2 or not.
    bool isCod2 = IsCod2Name(archive);
    try {
        TMapInfoOptions options;
        std::string opened = archive;
        if (archive == "-") {
            const platform::InputFile in = platform::StandardInput();
            if (in.path.empty()) throw EFOpenError(in.reason, in.reason);
            opened = in.path;
            isCod2 = IsCod2Name(in.name);
            options.isCod2 = isCod2;
        }
        options.opener = platform::OpenerFor(opened);
        // Only the forms that print it pay for the checksum.
        options.checksum = job.form == Form::Json || job.form == Form::Csv;
        options.onMessage = [&warnings, &named, &job](const zip::Message& m) {
            std::string w;
            if (!m.entry.empty()) w = Text(job, m.entry) + ": ";
            warnings.push_back(w + std::string(m.caption) + ": " + std::string(m.text));
            if (!m.entry.empty()) named.emplace(m.entry);
        };
        auto built = std::make_unique<TMapInfo>(opened, std::move(options));
        // Converted once: every form prints them, and a level shot's file takes the map's name.
        for (int k = 0; k < built->Count; ++k) {
            TMapInfoRecord& map = built->Maps[static_cast<std::size_t>(k)];
            map.LongName = Text(job, map.LongName);
            map.MapName = Text(job, map.MapName);
            for (std::string& word : built->Types[static_cast<std::size_t>(k)])
                word = Text(job, word);
        }
        table = std::move(built);
        // The reader has already warned of an unknown method; encryption and
        // a bad CRC-32 are warned of here.
        for (const zip::ZipReader::Entry& e : table->UnreadDescriptions())
            if (named.insert(e.storedName).second)
                warnings.push_back(
                    Text(job, e.storedName) + ": " +
                    (e.flags & (zip::format::kFlagEncrypted | zip::format::kFlagStrongEncryption)
                         ? "encrypted; not read"
                         : "its bytes do not match their CRC-32; not read"));
        // The page shows such a file as an archive without maps; a script is
        // told it is no ZIP archive, so it can tell the two apart.
        if (!table->IsZipArchive()) {
            table.reset();
            error = "not a ZIP archive";
        } else if (job.form == Form::Text || job.form == Form::Json) {
            // A picture that is not listed is warned of, as a description is.
            described = DescribeLevelShots(*table);
            for (const TPictureProblem& problem : described.problems)
                if (named.insert(problem.Entry).second)
                    warnings.push_back(Text(job, problem.Entry) + ": " + FaultText(problem.Fault));
            if (described.notChecked) warnings.push_back(PicturesNotCheckedText());
        }
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const EFOpenError& e) {
        // The message already starts with the path as given; keep only the reason.
        error = platform::SystemText(e.reason().empty() ? e.what() : e.reason());
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "failed";
    }
    // The reason goes to standard error in every form, so that a script
    // reading the output still has it in its log.
    for (const std::string& w : warnings)
        o.err += "mapinfo: " + Printable(path) + ": " + Printable(w) + "\n";
    if (!table) o.err += "mapinfo: " + Printable(path) + ": " + Printable(error) + "\n";
    // A listing with anything left unread is no complete answer.
    if (!table || !warnings.empty()) o.failed = true;
    try {
        std::ostringstream out;
        std::ostringstream err;
        if (job.form == Form::Export) {
            if (table && !ExportLevelShots(*table, path, *job.exporting, out, err)) o.failed = true;
        } else if (job.form == Form::Names) {
            if (table) {
                o.read = true;
                if (job.conflicts) {
                    o.names = NamesOf(path, *table);
                    // ASCII letters are the same in every code page, so the keys stay keys.
                    for (std::string& entry : o.names.entries) entry = Text(job, entry);
                    std::sort(o.names.entries.begin(), o.names.entries.end());
                }
                const auto DescriptionOf = [&](int k) {
                    return Text(job, EntryKey(table->DescriptionEntry(k)));
                };
                if (job.pictured) {
                    // Kept in the archive's own bytes, not converted, since the
                    // export looks them up that way.
                    for (const std::string& entry : table->PictureEntries())
                        o.names.pictures.push_back(EntryKey(entry));
                    // Judged as the export judges them, so that both passes
                    // find the same: a damaged picture is still the one the
                    // game would take of this archive.
                    TPictureBudget budget;
                    for (int k = 0; k < table->Count; ++k)
                        if (const TLevelShotCheck check = table->CheckLevelShot(k, budget);
                            check.Shot || !check.Problems.empty()) {
                            const std::string picture = PictureKey(check);
                            // A picture found by a search of its own (not among
                            // PictureEntries) is this archive's too.
                            o.names.pictures.push_back(picture);
                            o.pictured.push_back({DescriptionOf(k),
                                                  table->Maps[static_cast<std::size_t>(k)].MapName,
                                                  picture});
                        }
                    std::sort(o.names.pictures.begin(), o.names.pictures.end());
                    o.names.pictures.erase(
                        std::unique(o.names.pictures.begin(), o.names.pictures.end()),
                        o.names.pictures.end());
                }
                if (job.rotation) {
                    // Left out as the page hides the rows of game types this game lacks.
                    const auto type =
                        std::find_if(kGameTypes.begin(), kGameTypes.end(),
                                     [&job](const GameType& t) { return t.flag == *job.rotation; });
                    const bool gameHasIt = !table->IsCod2 || type->cod2;
                    for (int k = 0; k < table->Count; ++k) {
                        const TMapInfoRecord& map = table->Maps[static_cast<std::size_t>(k)];
                        if (!(map.**job.rotation)) continue;
                        if (gameHasIt)
                            o.rotation.push_back({DescriptionOf(k), map.MapName, {}});
                        else
                            o.err += "mapinfo: " + Printable(path) + ": " + Printable(map.MapName) +
                                     ": Call of Duty 2 has no " + std::string(type->code) +
                                     "; left out of the rotation\n";
                    }
                }
            }
        } else if (job.form == Form::Csv) {
            if (table) WriteCsv(out, path, *table);
        } else {
            ArchiveResult result{path,   std::move(table),           error,
                                 isCod2, std::move(described.shots), std::move(warnings)};
            for (auto& shot : result.levelShots)
                if (shot) shot->entry = Text(job, shot->entry);
            if (job.form == Form::Json)
                WriteJsonArchive(out, result);
            else if (result.table)
                WriteText(out, result);
        }
        o.out = std::move(out).str();
        o.err += std::move(err).str();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        o.err += "mapinfo: " + Printable(path) + ": " + Printable(e.what()) + "\n";
        o.failed = true;
    }
}

// Memory ran out (here or while reporting another failure) or an unknown
// exception escaped: the half-made output is dropped and only the fault is kept.
void Cut(Outcome& o, const char* fault) noexcept {
    o.out.clear();
    o.names = {};
    o.rotation.clear();
    o.pictured.clear();
    o.read = false;
    o.failed = true;
    o.fault = fault;
}

}  // namespace

void ReadArchive(const Job& job, const std::string& archive, Outcome& o) noexcept {
    try {
        Read(job, archive, o);
    } catch (const std::bad_alloc&) {
        Cut(o, "out of memory");
    } catch (...) {
        Cut(o, "failed");
    }
}

}  // namespace zmi::report
