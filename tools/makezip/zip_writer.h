// Writes ZIP archives for tests, the benchmark and the bundled sample: plain
// ones, and ones with exactly the oddities a reader must cope with (entries
// out of order, wrong CRCs, encryption flags, Zip64 records, foreign methods).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zmi::makezip {

constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;

struct EntryPlan {
    std::string name;
    std::string data;  // the uncompressed content
    std::uint16_t method = kDeflated;
    // The compressed bytes as stored; given for methods this writer does not
    // encode, or to store corrupt data. Otherwise `data` is stored or deflated.
    std::optional<std::string> raw;
    std::uint16_t flags = 0;
    // What the headers record; by default the truth.
    std::optional<std::uint32_t> crc;
    std::optional<std::uint64_t> uncompressedSize;
    std::optional<std::uint64_t> compressedSize;
    // Sizes and offset go into a Zip64 extra field (the 32-bit fields say 0xFFFFFFFF).
    bool zip64 = false;
    std::uint16_t diskStart = 0;
};

struct EndPlan {
    std::string comment;
    // Central directory order as indices into the added entries; empty: as added.
    std::vector<std::size_t> centralOrder;
    bool zip64 = false;  // a Zip64 end record and locator before the end record
    std::uint16_t thisDisk = 0;
    std::uint16_t centralDirectoryDisk = 0;
    std::optional<std::uint32_t> centralDirectoryOffset;  // overrides the true offset
    std::optional<std::uint16_t> recordedCount;           // overrides the true count
};

class ZipWriter {
public:
    // Bytes before the first local header (a stub, or junk).
    void Prefix(const std::string& bytes);
    void Add(const EntryPlan& entry);
    // The whole archive. The writer can go on being used for another Finish.
    std::string Finish(const EndPlan& end = {}) const;

private:
    struct Written {
        EntryPlan plan;
        std::uint32_t crc;
        std::uint64_t compressedSize;
        std::uint64_t uncompressedSize;
        std::uint64_t offset;
    };
    std::string bytes_;
    std::vector<Written> entries_;
};

std::string Deflate(const std::string& data);

}  // namespace zmi::makezip
