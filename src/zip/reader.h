// Reads an archive's central directory and extracts single entries into
// memory. Opens the archive only for the length of each operation.
#pragma once

#include "zip/source.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zmi::zip {

// Shown to the user while the reader goes on (the DLL as a message box, the
// tool on standard error): text, caption.
using MessageHandler = std::function<void(std::string_view text, std::string_view caption)>;

// Decides from an entry's file name whether the directory keeps it.
using NameFilter = std::function<bool(std::string_view fileName)>;

class ZipReader {
public:
    // Step 1: the archive's path; nothing is opened yet.
    void SetZipName(std::string path);
    // Reads from elsewhere than the named file (memory for tests and the fuzzer).
    void SetOpener(SourceOpener opener);
    void SetMessageHandler(MessageHandler handler);

    // Step 2: opens the archive, reads its whole central directory and closes
    // it. Without a filter every entry is kept; with one, only the entries
    // whose file name it accepts, so memory grows with what the caller wants
    // rather than with the size of the archive. A file with no end record
    // gives an empty directory without error.
    void ReadZip(NameFilter keep = {});

    // Step 3: entries in ascending order of their local header's position.
    int Count() const { return static_cast<int>(entries_.size()); }
    // The stored name with slashes as backslashes, after its last backslash or colon.
    const std::string& Filename(int i) const;

    // Step 4: decompresses entry i into `stream` (which then holds at most the
    // recorded uncompressed size) and checks its CRC-32. 1 when it matches,
    // 0 otherwise, and 0 for an encrypted entry, which is not decoded.
    int UnZipToStream(int i, std::string& stream);

    // What the directory records of an entry that the reader kept.
    struct Entry {
        std::string fileName;
        std::uint16_t flags = 0;
        std::uint16_t method = 0;
        std::uint32_t crc32 = 0;
        std::uint64_t compressedSize = 0;
        std::uint64_t uncompressedSize = 0;
        std::uint64_t localHeaderOffset = 0;
        std::uint32_t disk = 0;
    };

private:
    const Entry& EntryAt(int i) const;
    std::unique_ptr<ByteSource> Open() const;

    std::string zipName_;
    SourceOpener opener_;
    MessageHandler onMessage_;
    std::vector<Entry> entries_;
};

}  // namespace zmi::zip
