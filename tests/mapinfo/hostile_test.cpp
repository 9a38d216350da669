// Archives made to hurt the reader: each must end quickly with a bounded
// outcome, in bounded memory: what the heap really held while the table was
// built, whatever held it (the reader, its sinks, the parser).
#include "mapinfo/strings.h"
#include "support/allocations.h"
#include "support/test_support.h"
#include "zip/errors.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace zmi {
namespace {

using makezip::EndPlan;
using makezip::EntryPlan;
using test::ArchiveOf;

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

std::string Arena(const std::string& map) {
    return "map \"" + map + "\"\n";
}

// A source that claims `claimed` bytes but holds only `bytes`: a file cut
// while it is read, or a special file whose size is not its content.
class ShortSource final : public zip::ByteSource {
public:
    ShortSource(std::string bytes, std::uint64_t claimed)
        : bytes_(std::move(bytes)), claimed_(claimed) {}
    std::uint64_t size() const override { return claimed_; }
    std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> buf) override {
        return bytes_.readAt(offset, buf);
    }

private:
    zip::MemorySource bytes_;
    std::uint64_t claimed_;
};

struct Outcome {
    int count = 0;
    std::vector<std::string> maps;
    // Each message as "entry: text".
    std::vector<std::string> messages;
    int decoded = 0;           // entries the reader began to decode
    std::size_t heapPeak = 0;  // the most bytes held at once, beyond those held before
};

Outcome Read(std::function<std::unique_ptr<zip::ByteSource>()> open) {
    Outcome o;
    TMapInfoOptions options;
    options.opener = open;
    options.onMessage = [&o](const zip::Message& m) {
        o.messages.push_back(std::string(m.entry) + ": " + std::string(m.text));
    };
    const test::HeapPeak heap;
    const TMapInfo table("hostile.pk3", std::move(options));
    o.heapPeak = heap.Bytes();
    o.count = table.Count;
    for (int i = 0; i < table.Count; ++i)
        o.maps.push_back(table.Maps[static_cast<std::size_t>(i)].MapName);
    o.decoded = table.ReaderSpent().decoded;
    return o;
}

Outcome ReadArchive(const std::string& archive) {
    return Read([&archive] { return std::make_unique<zip::BorrowedSource>(archive); });
}

// An archive whose directory holds `records` copies of the record of its one entry.
std::string Overlapping(const EntryPlan& entry, std::size_t records) {
    return ArchiveOf({entry}, EndPlan{.centralOrder = std::vector<std::size_t>(records, 0)});
}

std::string Budget() {
    return ": " + std::string(strings::SWarnBudgetSpent);
}
std::string TooLarge(const std::string& entry) {
    return entry + ": " + std::string(strings::SWarnDescriptionTooLarge);
}

TEST(HostileSources, ShortReadsAreTheEndOfTheFile) {
    const std::string archive = ArchiveOf({{.name = "a.arena", .data = Arena("a")}});
    const struct {
        const char* what;
        std::string bytes;
        std::uint64_t claimed;
        int count;
    } cases[] = {
        {"claims 100 bytes, yields none", "", 100, 0},
        {"claims more than the end record search reads, yields 10", archive.substr(0, 10), 70000,
         0},
        {"yields all but its last byte", archive.substr(0, archive.size() - 1), archive.size(), 0},
        {"claims more than it holds", archive, archive.size() + 5000, 1},
    };
    for (const auto& c : cases) {
        Outcome o;
        try {
            o = Read([&c] { return std::make_unique<ShortSource>(c.bytes, c.claimed); });
        } catch (const Exception& e) {
            // A directory or entry that the file does not hold is the reader's own failure.
            o.count = 0;
        }
        EXPECT_EQ(o.count, c.count) << c.what;
    }
}

TEST(HostileArchives, EndBoundedWithTheirOutcome) {
    // More than one description may hold, from a few KiB.
    const std::string bomb = makezip::Deflate(std::string(24 * kMiB, '\0'));
    const auto bombAt = [&bomb](const std::string& name, std::uint64_t recorded) {
        return EntryPlan{
            .name = name, .data = "", .raw = bomb, .crc = 0x1234, .uncompressedSize = recorded};
    };

    std::vector<EntryPlan> failing;  // 200 descriptions, each failing its CRC-32
    for (int i = 0; i < 200; ++i)
        failing.push_back(
            {.name = "f" + std::to_string(i) + ".arena", .data = Arena("f"), .crc = 0xBAD});
    failing.push_back({.name = "z.arena", .data = Arena("never")});

    std::vector<EntryPlan> large;  // five of 15 MiB: the fifth passes 64 MiB in all
    for (int i = 0; i < 5; ++i)
        large.push_back({.name = "l" + std::to_string(i) + ".arena",
                         .data = Arena("l" + std::to_string(i)) + std::string(15 * kMiB, ' ')});

    std::vector<EntryPlan> unknownSameName, unknownOwnNames;
    for (int i = 0; i < 10; ++i) {
        unknownSameName.push_back({.name = "x/m.arena", .method = 14, .raw = "zz", .crc = 1});
        unknownOwnNames.push_back(
            {.name = "m" + std::to_string(i) + ".arena", .method = 14, .raw = "zz", .crc = 1});
    }
    unknownOwnNames.push_back({.name = "ok.arena", .data = Arena("ok")});

    const std::string unknown = "Unknown Compression Method";
    const struct {
        const char* what;
        std::string archive;
        std::vector<std::string> maps;
        std::vector<std::string> messages;
        int decoded;
    } cases[] = {
        {"65,534 records of one local header failing its CRC-32",
         Overlapping({.name = "a.arena", .data = Arena("a"), .crc = 7}, 65534),
         {},
         {},
         1},
        {"65,534 records of one good local header: one map",
         Overlapping({.name = "a.arena", .data = Arena("a")}, 65534),
         {"a"},
         {},
         1},
        {"65,534 records of one deflate bomb",
         Overlapping(bombAt("b.arena", 1000), 65534),
         {},
         {},
         1},
        {"65,534 records of one unknown method",
         Overlapping({.name = "u.arena", .method = 14, .raw = "zz", .crc = 1}, 65534),
         {},
         {"u.arena: " + unknown},
         1},
        {"a bomb that records 64 MiB is not decoded",
         ArchiveOf({bombAt("b.arena", 64 * kMiB), {.name = "ok.arena", .data = Arena("ok")}}),
         {"ok"},
         {TooLarge("b.arena")},
         1},
        {"a bomb that records little stops there",
         ArchiveOf({bombAt("b.arena", 1000), {.name = "ok.arena", .data = Arena("ok")}}),
         {"ok"},
         {},
         2},
        {"130 extractions at most", ArchiveOf(failing), {}, {Budget()}, 130},
        {"64 MiB of output at most", ArchiveOf(large), {"l0", "l1", "l2", "l3"}, {Budget()}, 4},
        {"one message for one entry name",
         ArchiveOf(unknownSameName),
         {},
         {"x/m.arena: " + unknown},
         10},
        {"each entry named once",
         ArchiveOf(unknownOwnNames),
         {"ok"},
         [&] {
             std::vector<std::string> m;
             for (int i = 0; i < 10; ++i)
                 m.push_back("m" + std::to_string(i) + ".arena: " + unknown);
             return m;
         }(),
         11},
    };
    for (const auto& c : cases) {
        const Outcome o = ReadArchive(c.archive);
        EXPECT_EQ(o.maps, c.maps) << c.what;
        EXPECT_EQ(o.messages, c.messages) << c.what;
        EXPECT_EQ(o.decoded, c.decoded) << c.what;
        // Descriptions are parsed as they are decoded: the build holds the
        // directory of map descriptions and fixed buffers only, whatever their size.
        EXPECT_LE(o.heapPeak, kMiB) << c.what;
    }
}

// A reader that kept the value whole held twice 15 MiB here.
TEST(HostileArchives, AHugeValueIsNotHeldWhole) {
    const Outcome o = ReadArchive(
        ArchiveOf({{.name = "n.arena",
                    .data = "map \"n\"\nlongname \"" + std::string(15 * kMiB, 'n') + "\"\n"}}));
    EXPECT_EQ(o.maps, std::vector<std::string>{"n"});
    EXPECT_LE(o.heapPeak, kMiB);
}

TEST(HostileArchives, MemoryStaysSmallWhateverTheArchiveClaims) {
    const std::string bomb = makezip::Deflate(std::string(24 * kMiB, '\0'));
    const struct {
        const char* what;
        std::string archive;
    } cases[] = {
        {"overlapping records",
         Overlapping({.name = "a.arena", .data = Arena("a"), .crc = 7}, 65534)},
        {"a bomb recording 64 MiB",
         ArchiveOf({{.name = "b.arena", .raw = bomb, .crc = 1, .uncompressedSize = 64 * kMiB}})},
        {"a bomb recording 100 KiB",
         ArchiveOf({{.name = "b.arena", .raw = bomb, .crc = 1, .uncompressedSize = 100 << 10}})},
    };
    for (const auto& c : cases) EXPECT_LE(ReadArchive(c.archive).heapPeak, kMiB) << c.what;
}

}  // namespace
}  // namespace zmi
