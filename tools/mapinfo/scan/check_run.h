// mapinfo --check: what the game will make of each folder of archives, told
// as findings. Each archive is read once, on a worker thread, into the few
// names the folders need and what is wrong within it; the folders are judged
// once every archive is in.
#pragma once

#include "mapinfo/check.h"
#include "scan.h"
#include "text/encoding.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zmi::report {

// What the check keeps of one archive.
struct CheckedArchive {
    std::string error;                  // set when the archive could not be read
    std::vector<std::string> warnings;  // what this reader could not read of it
    bool cod2 = false;                  // an .iwd: Call of Duty 2's
    struct Named {
        std::string key;  // game_files::EngineName of the stored name
        std::string stored;
        FolderModel::Kind kind;
    };
    // Its descriptions, map files, pictures and level files, sorted by key.
    std::vector<Named> entries;
    struct Description {
        std::string key;
        std::vector<std::string> maps;  // as the listing reads them, lower case
    };
    std::vector<Description> descriptions;
    // Each level file's key, with the image its briefing names (empty for none).
    std::vector<std::pair<std::string, std::string>> materials;
    // Found within the archive alone: entries the game cannot read, and
    // descriptions it reads otherwise. Told only of an entry's winning copy.
    std::vector<check::Finding> own;
};

// Reads the archive (a path as the platform takes it, or "-"). Never throws:
// a failure, running out of memory among them, is the archive's error.
CheckedArchive CheckArchive(const std::string& archive) noexcept;

// One finding, in UTF-8, with the archive it is in.
struct CheckFinding {
    std::size_t archive;  // in the order added
    check::Finding finding;
};

class FolderCheck {
public:
    explicit FolderCheck(const text::Codepage& codepage) : codepage_(codepage) {}
    // `shown` is the path as printed; `folder` and `fileName` as FolderModel::Add takes them.
    void Add(CheckedArchive archive, std::string shown, std::string_view folder,
             std::string_view fileName);
    // Of each archive in the order added: what is wrong within it, then what
    // its folder makes of it.
    std::vector<CheckFinding> Find() const;
    // "PATH: ENTRY: [map M: ]MESSAGE" per finding, or one JSON array, handed
    // to `out` a piece at a time so that the whole text is never held.
    void Write(const std::function<void(std::string_view)>& out,
               const std::vector<CheckFinding>& found, bool json) const;

private:
    const text::Codepage& codepage_;
    std::vector<std::string> paths_;
    std::vector<CheckedArchive> archives_;
    FolderModel folders_;
};

}  // namespace zmi::report
