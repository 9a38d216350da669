// How a glance reaches its archive: by the path the shell loaded into it, or
// by the stream it handed over. Either way the table is read without a
// message handler: Explorer asks of whole folders, unasked by the user, so
// the reader's warnings are dropped rather than shown.
#pragma once

#include "mapinfo/map_info.h"
#include "zip/source.h"

#include <objidl.h>

#include <memory>
#include <string>

namespace zmi::shell {

struct ArchiveAccess {
    // The archive's kind, as the extension of its name tells it.
    bool isCod2 = false;
    zip::SourceOpener opener;

    explicit operator bool() const { return static_cast<bool>(opener); }
};

// The file by its wide path, so that any name opens.
ArchiveAccess FileAccess(const std::wstring& path);
// The stream, which the access holds a reference on for as long as it lives;
// its kind from the name it gives itself (a stream with none is taken for
// Call of Duty 2's, as an archive of any other extension is).
ArchiveAccess StreamAccess(IStream* stream);

// The whole table, or the reader's exception.
std::unique_ptr<const TMapInfo> ReadTable(const ArchiveAccess& access);

}  // namespace zmi::shell
