// mapinfo: lists the maps that Call of Duty map archives describe.
#include "export.h"
#include "report.h"
#include "zip/errors.h"

#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: mapinfo [--json] ARCHIVE...\n"
    "       mapinfo --levelshots DIR [--force] ARCHIVE...\n"
    "\n"
    "Lists the maps that the .arena descriptions inside Call of Duty map archives\n"
    "(.pk3 for Call of Duty and United Offensive, .iwd for Call of Duty 2) name:\n"
    "the archive's kind, how many maps it holds, and for each map its display name,\n"
    "its in-game name, the game types it supports, and the picture the archive\n"
    "holds of it (its level shot or load screen), if any.\n"
    "\n"
    "  --json            one JSON array, one object per archive, in the order given\n"
    "  --levelshots DIR  write each map's picture into DIR as MAPNAME.png (decoded),\n"
    "                    or MAPNAME.jpg with a JPEG's own bytes, and list what was written\n"
    "  --force           with --levelshots, replace files that are already there\n"
    "  --help            this text\n"
    "\n"
    "Exit status: 0 when every archive was read (and every picture written), 1 when\n"
    "any could not be (the others are still listed), 2 for a usage error.\n";

}  // namespace

int main(int argc, char** argv) {
    bool json = false;
    bool optionsEnd = false;
    std::optional<zmi::report::ExportOptions> exporting;
    bool force = false;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!optionsEnd && arg == "--") {
            optionsEnd = true;
        } else if (!optionsEnd && arg == "--json") {
            json = true;
        } else if (!optionsEnd && arg == "--levelshots") {
            if (i + 1 == argc) {
                std::cerr << "mapinfo: --levelshots needs a folder\n" << kUsage;
                return 2;
            }
            exporting = zmi::report::ExportOptions{argv[++i]};
        } else if (!optionsEnd && arg == "--force") {
            force = true;
        } else if (!optionsEnd && (arg == "--help" || arg == "-h")) {
            std::cout << kUsage;
            return 0;
        } else if (!optionsEnd && arg.size() > 1 && arg[0] == '-') {
            std::cerr << "mapinfo: unknown option " << arg << "\n" << kUsage;
            return 2;
        } else {
            paths.push_back(arg);
        }
    }
    if (paths.empty()) {
        std::cerr << kUsage;
        return 2;
    }
    if ((force && !exporting) || (exporting && json)) {
        std::cerr << "mapinfo: "
                  << (json ? "--json and --levelshots do not go together"
                           : "--force goes with --levelshots")
                  << "\n"
                  << kUsage;
        return 2;
    }
    if (exporting) {
        exporting->replace = force;
        std::error_code failed;
        std::filesystem::create_directories(exporting->folder, failed);
        if (failed) {
            std::cerr << "mapinfo: " << zmi::report::Printable(exporting->folder) << ": "
                      << failed.message() << "\n";
            return 1;
        }
    }

    int status = 0;
    std::vector<zmi::report::ArchiveResult> results;
    for (const std::string& path : paths) {
        zmi::report::ArchiveResult result{path, nullptr, {}};
        zmi::TMapInfoOptions options;
        options.onMessage = [&path](const zmi::zip::Message& m) {
            std::cerr << "mapinfo: " << zmi::report::Printable(path) << ": ";
            if (!m.entry.empty()) std::cerr << zmi::report::Printable(m.entry) << ": ";
            std::cerr << m.caption << ": " << m.text << "\n";
        };
        try {
            result.table = std::make_unique<const zmi::TMapInfo>(path, std::move(options));
        } catch (const std::exception& e) {
            result.error = e.what();
            status = 1;
        }
        // The reason goes to standard error in either form, so that a script
        // reading the JSON still has it in its log.
        if (!result.table)
            std::cerr << "mapinfo: " << zmi::report::Printable(path) << ": "
                      << zmi::report::Printable(result.error) << "\n";
        if (exporting) {
            if (result.table && !zmi::report::ExportLevelShots(*result.table, path, *exporting,
                                                               std::cout, std::cerr))
                status = 1;
            continue;
        }
        if (result.table) result.levelShots = zmi::report::DescribeLevelShots(*result.table);
        if (!json) {
            if (!results.empty()) std::cout << "\n";
            if (result.table) zmi::report::WriteText(std::cout, result);
        }
        results.push_back(std::move(result));
    }
    if (json) zmi::report::WriteJson(std::cout, results);
    std::cout.flush();
    return std::cout ? status : 1;
}
