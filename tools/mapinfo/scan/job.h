// One archive's part of a mapinfo run, done on a worker thread: the archive's
// table is read and its output in the run's form written, to be printed in order.
#pragma once

#include "export.h"
#include "scan.h"
#include "text/encoding.h"

#include <optional>
#include <string>
#include <vector>

namespace zmi::report {

enum class Form { Text, Json, Csv, Names, Export };

// What the run asks of each archive.
struct Job {
    Form form = Form::Text;
    const ExportOptions* exporting = nullptr;  // with Form::Export
    bool conflicts = false;  // with Form::Names: the names the folders' model needs
    std::optional<bool TMapInfoRecord::*> rotation;  // with Form::Names: the maps of this type
    bool pictured = false;  // with Form::Names: the maps that have a picture
    // The archives' texts are in this code page; they are printed in UTF-8.
    const text::Codepage* codepage = nullptr;
};

// What one archive leaves for its turn to be printed: its output and its
// messages, already written, and only the names the whole scan needs.
struct Outcome {
    std::string out;
    std::string err;
    bool failed = false;
    bool read = false;
    ArchiveNames names;
    // A map of the archive as one of its descriptions names it: the game
    // knows it only where that description is the winning copy.
    struct Described {
        std::string description;  // its EntryKey
        std::string map;
        std::string picture;  // the EntryKey of the map's picture, where `pictured`
    };
    std::vector<Described> rotation;
    std::vector<Described> pictured;
    // Set when the work was cut short by a failure that left no room to report
    // it (memory ran out, or an unknown exception): out, names, rotation and
    // pictured are then empty, and the printing loop reports the fault instead.
    const char* fault = nullptr;
};

// Reads the archive (a path as the platform takes it) and fills `o`, which
// starts empty. Never throws: whatever fails, running out of memory included,
// is this archive's failure and the run goes on with the next.
void ReadArchive(const Job& job, const std::string& archive, Outcome& o) noexcept;

}  // namespace zmi::report
