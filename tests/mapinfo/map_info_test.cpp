// The table as built from whole archives: which entries count, in what order,
// and what the reader's failures become.
#include "support/test_support.h"
#include "zip/errors.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace zmi {
namespace {

using makezip::EndPlan;
using makezip::EntryPlan;
using test::ArchiveOf;
using test::TableOf;

// Builds whole archives from plans of entries and end records, constructs the table over them and
// checks the records, their order and the errors that come out. The path gives the kind; the
// .arena entries are taken in the order of their data until 65 records are filled. Some bad
// entries, such as encrypted ones, are left out and named, while a broken directory or corrupt
// data ends the construction with an exception. Where openings are counted or made to fail, a test
// passes its own opener.
std::string Arena(const std::string& map) {
    return "map \"" + map + "\"\n";
}

// Reads the first Count slots only. Comparing the whole list checks names, order and number in one
// go, and a gap would show as an empty name.
std::vector<std::string> MapNames(const TMapInfo& table) {
    std::vector<std::string> names;
    for (int i = 0; i < table.Count; ++i) names.push_back(table.Maps[i].MapName);
    return names;
}

TEST(MapInfoKind, FollowsThePathsExtensionAlone) {
    // Only a path that ends in .pk3, in any letter case, leaves IsCod2 false; .zip or no extension
    // sets it just as .iwd does. A .pk3 in a folder name or before .bak does not count.
    const struct {
        const char* path;
        bool isCod2;
    } cases[] = {
        {"C:\\maps\\x.pk3", false}, {"C:\\maps\\x.PK3", false},    {"x.Pk3", false},
        {"C:\\maps\\x.iwd", true},  {"C:\\maps\\x.zip", true},     {"C:\\maps\\x", true},
        {"C:\\maps.pk3\\x", true},  {"C:\\maps\\x.pk3.bak", true}, {"C:x.pk3:y", true},
    };
    const std::string empty = ArchiveOf({});
    for (const auto& c : cases) {
        const auto table = TableOf(empty, c.path);
        EXPECT_EQ(table->IsCod2, c.isCod2) << c.path;
        EXPECT_EQ(table->Count, 0);
    }
}

TEST(MapInfoEntries, OnlyArenaExtensionMakesADescription) {
    // The dot is needed and the extension must end the name: .arena alone counts, arena does not,
    // nor does a name with a trailing blank or slash.
    const struct {
        const char* name;
        bool counts;
    } cases[] = {
        {"MP_HARBOR.ARENA", true}, {"x.Arena", true},       {".arena", true},
        {"maps/mp/x.arena", true}, {"a\\b\\x.arena", true}, {"x.arena.bak", false},
        {"x.arenas", false},       {"arena", false},        {"x.arena ", false},
        {"x.arena/", false},       {"dir.arena/x", false},
    };
    for (const auto& c : cases) {
        const auto table = TableOf(ArchiveOf({{.name = c.name, .data = Arena("m")}}));
        EXPECT_EQ(table->Count, c.counts ? 1 : 0) << c.name;
    }
}

TEST(MapInfoEntries, SameNameInTwoFoldersGivesTwoRecords) {
    const auto table = TableOf(ArchiveOf({{.name = "a/x.arena", .data = Arena("one")},
                                          {.name = "b/x.arena", .data = Arena("two")}}));
    EXPECT_EQ(MapNames(*table), (std::vector<std::string>{"one", "two"}));
}

TEST(MapInfoEntries, RecordsFollowTheDataNotTheDirectory) {
    // The directory lists c, a, b, while the data lies as a, b, c; the records take the second
    // order.
    const auto table = TableOf(ArchiveOf({{.name = "a.arena", .data = Arena("a")},
                                          {.name = "b.arena", .data = Arena("b")},
                                          {.name = "c.arena", .data = Arena("c")}},
                                         {.centralOrder = {2, 0, 1}}));
    EXPECT_EQ(MapNames(*table), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(MapInfoEntries, LaterPartComesAfterEarlierPart) {
    // Offsets restart in every part of a spanned archive: the part number sorts first.
    const auto table =
        TableOf(ArchiveOf({{.name = "late.arena", .data = Arena("late"), .diskStart = 1},
                           {.name = "early.arena", .data = Arena("early")}}));
    // late.arena lies first in the bytes, so sorting by offset alone would put it first; its part
    // number 1 moves it behind.
    EXPECT_EQ(MapNames(*table), (std::vector<std::string>{"early", "late"}));
}

TEST(MapInfoEntries, EmptyDescriptionTakesNoSlot) {
    const auto table = TableOf(
        ArchiveOf({{.name = "empty.arena", .data = ""}, {.name = "x.arena", .data = Arena("x")}}));
    ASSERT_EQ(table->Count, 1);
    EXPECT_EQ(table->Maps[0].MapName, "x");
}

TEST(MapInfoEntries, EntriesNotExtractedLeaveNoGap) {
    // Each bad entry lies between two good ones, so a slot left blank for it would show between a
    // and b. The flags value 1 sets the bit that marks encryption in ZIP; the description recorded
    // as 4 bytes is 11 long.
    const struct {
        const char* what;
        EntryPlan bad;
    } cases[] = {
        {"encrypted", {.name = "secret.arena", .data = Arena("secret"), .flags = 1}},
        {"wrong CRC-32", {.name = "bad.arena", .data = Arena("bad"), .crc = 0x12345678}},
        {"decodes to more than recorded",
         {.name = "long.arena", .data = Arena("long"), .uncompressedSize = 4}},
        {"unknown method", {.name = "odd.arena", .method = 99, .raw = "zz", .crc = 1}},
    };
    for (const auto& c : cases) {
        const auto table = TableOf(ArchiveOf({{.name = "a.arena", .data = Arena("a")},
                                              c.bad,
                                              {.name = "b.arena", .data = Arena("b")}}));
        EXPECT_EQ(MapNames(*table), (std::vector<std::string>{"a", "b"})) << c.what;
        // Named for a caller that says what was left out.
        ASSERT_EQ(table->UnreadDescriptions().size(), 1u) << c.what;
        EXPECT_EQ(table->UnreadDescriptions()[0].storedName, c.bad.name) << c.what;
    }
}

TEST(MapInfoEntries, OutputStopsAtTheRecordedSize) {
    // The CRC-32 recorded is that of the first line alone, so the cut-off text is accepted.
    const std::string text = "map \"a\"\nlongname \"Never written\"";
    const std::string head = "map \"a\"\n";
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(head.data()), static_cast<uInt>(head.size())));
    // The entry holds the whole text, but the size recorded is that of the first line, 8 bytes, so
    // output ends before longname.
    const auto table = TableOf(ArchiveOf(
        {{.name = "x.arena", .data = text, .crc = crc, .uncompressedSize = head.size()}}));
    ASSERT_EQ(table->Count, 1);
    EXPECT_EQ(table->Maps[0], (TMapInfoRecord{.MapName = "a"}));
}

TEST(MapInfoSlots, SixtyFiveFillEveryOneAndLaterOnesAreNotRead) {
    std::vector<EntryPlan> entries;
    for (int i = 0; i < 65; ++i)
        entries.push_back(
            {.name = "m" + std::to_string(i) + ".arena", .data = Arena(std::to_string(i))});
    const auto full = TableOf(ArchiveOf(entries));
    ASSERT_EQ(full->Count, 65);
    EXPECT_EQ(full->Maps[64].MapName, "64");

    // A 66th description with a method we do not decode would say so if it were extracted.
    entries.push_back({.name = "m65.arena", .method = 99, .raw = "zz", .crc = 0});
    int messages = 0;
    const auto over =
        TableOf(ArchiveOf(entries), "x.pk3", [&](const zip::Message&) { ++messages; });
    EXPECT_EQ(over->Count, 65);
    // A count of 65 would also result if the 66th were extracted and then dropped; only the
    // absence of a message shows that it was not touched.
    EXPECT_EQ(messages, 0);
}

TEST(MapInfoSlots, TheFirstSixtyFiveInTheArchiveWhateverTheDirectorySays) {
    // 200 descriptions whose directory records come in another order than
    // their data: neither reversed nor sorted, so that neither would pass.
    std::vector<EntryPlan> entries;
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < 200; ++i) {
        entries.push_back(
            {.name = "m" + std::to_string(i) + ".arena", .data = Arena(std::to_string(i))});
        // 77 and 200 have no common factor, so every index comes up exactly once: 0, 77, 154, 31
        // and so on.
        order.push_back((i * 77) % 200);
    }
    const auto table = TableOf(ArchiveOf(entries, {.centralOrder = order}));
    // Cutting the directory to 65 records before sorting would lose m5, whose record is the 66th
    // (65 * 77 = 5005, and 5005 % 200 = 5); the sort has to come first.
    ASSERT_EQ(table->Count, 65);
    for (int i = 0; i < 65; ++i)
        EXPECT_EQ(table->Maps[static_cast<std::size_t>(i)].MapName, std::to_string(i));
}

TEST(MapInfoSlots, UnknownMethodIsReportedAndExtractsNothing) {
    std::vector<std::pair<std::string, std::string>> messages;
    auto collect = [&](const zip::Message& m) { messages.emplace_back(m.text, m.caption); };
    // The CRC-32 of no bytes is 0: such an entry is extracted, empty, and names no map.
    const auto table =
        TableOf(ArchiveOf({{.name = "lzma.arena", .data = Arena("x"), .method = 14, .raw = "junk"},
                           {.name = "none.arena", .method = 14, .raw = "junk", .crc = 0}}),
                "x.pk3", collect);
    EXPECT_EQ(table->Count, 0);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].first, "Unknown Compression Method");
    EXPECT_EQ(messages[0].second, "Zip Error");
}

// An empty table either way; only a file without an end record is no ZIP
// archive at all, which the tool tells apart from an archive without maps.
TEST(MapInfoFiles, NotAnArchiveGivesAnEmptyTable) {
    const std::string archive = ArchiveOf({{.name = "x.arena", .data = Arena("x")}});
    // Cutting off 10 bytes leaves 12 of the end record's 22. The 65536 blanks are one more than
    // the longest comment a ZIP archive can have, so the record falls outside the search. With the
    // directory in another part the record is found, but no map is listed.
    const struct {
        const char* what;
        std::string bytes;
        bool isZip;
    } cases[] = {
        {"empty file", "", false},
        {"ten bytes", "0123456789", false},
        {"text file", std::string(100000, 't'), false},
        {"cut short before the end record", archive.substr(0, archive.size() - 10), false},
        {"end record beyond the search window", archive + std::string(65536, ' '), false},
        {"directory in a later part",
         ArchiveOf({{.name = "x.arena", .data = Arena("x")}},
                   {.thisDisk = 0, .centralDirectoryDisk = 1}),
         true},
        {"an archive of no entries", ArchiveOf({}), true},
    };
    for (const auto& c : cases) {
        const auto table = TableOf(c.bytes);
        EXPECT_EQ(table->Count, 0) << c.what;
        EXPECT_EQ(table->IsZipArchive(), c.isZip) << c.what;
    }
}

TEST(MapInfoFiles, LongestCommentStillFindsTheEndRecord) {
    // 65535 is the largest value of the 16-bit comment length, which puts the end record as far
    // from the end of the file as the format allows.
    const auto table = TableOf(
        ArchiveOf({{.name = "x.arena", .data = Arena("x")}}, {.comment = std::string(65535, 'c')}));
    EXPECT_EQ(table->Count, 1);
}

TEST(MapInfoFiles, Zip64RecordsAreRead) {
    const auto table = TableOf(ArchiveOf({{.name = "pad.bin", .data = "pad", .zip64 = true},
                                          {.name = "x.arena", .data = Arena("x"), .zip64 = true}},
                                         {.zip64 = true}));
    EXPECT_EQ(MapNames(*table), (std::vector<std::string>{"x"}));
}

// E cannot be deduced, so each caller names it. Its handler stands before the one for
// std::exception, which would otherwise take exceptions derived from it; that second handler
// reports a wrong type.
template <typename E>
void ExpectFailure(const std::string& archive, const char* message, const char* what) {
    try {
        TableOf(archive);
        ADD_FAILURE() << what << ": no exception";
    } catch (const E& e) {
        EXPECT_STREQ(e.what(), message) << what;
    } catch (const std::exception& e) {
        ADD_FAILURE() << what << ": wrong exception " << e.what();
    }
}

TEST(MapInfoFailures, ReaderFailuresPassOutUnchanged) {
    const std::string ok = ArchiveOf({{.name = "x.arena", .data = Arena("x")}});
    // Offset 5000 lies outside this small archive; offset 1, in the next case, lies inside it but
    // where no directory record starts. Both end in the same error.
    ExpectFailure<EBadZipFile>(
        ArchiveOf({{.name = "x.arena", .data = Arena("x")}}, {.centralDirectoryOffset = 5000}),
        "Not a valid zip file!", "directory beyond the file");
    ExpectFailure<EBadZipFile>(
        ArchiveOf({{.name = "x.arena", .data = Arena("x")}}, {.centralDirectoryOffset = 1}),
        "Not a valid zip file!", "directory not where it says");
    std::string noLocalHeader = ok;
    // Overwrites the first byte of the local header's signature. The end record and the directory
    // stay intact, so the fault comes up only when the entry itself is read.
    noLocalHeader[0] = 'X';
    ExpectFailure<EBadZipFile>(noLocalHeader, "Not a valid zip file!",
                               "no local header where the directory says");
    ExpectFailure<EFatalUnzipError>(
        ArchiveOf({{.name = "x.arena", .data = Arena("x"), .compressedSize = 1u << 20}}),
        "Premature end of file reached", "data past the end");
    ExpectFailure<EZCompressionError>(
        ArchiveOf(
            {{.name = "x.arena", .data = Arena("x"), .raw = std::string("\xff\xff\xff\xff", 4)}}),
        "error", "corrupt deflate data");
    // 2^31 is 2147483648, one more than a signed 32-bit integer can hold; the size is refused, not
    // wrapped to a negative number.
    ExpectFailure<ERangeError>(
        ArchiveOf({{.name = "x.arena", .data = Arena("x"), .uncompressedSize = 1ull << 31}}),
        "Range check error", "2 GiB recorded");
}

TEST(MapInfoFailures, ExhaustedMemoryBecomesOutOfMemory) {
    TMapInfoOptions options;
    // The return type has to be written out: a lambda that only throws would be deduced to return
    // void, which does not fit the opener.
    options.opener = []() -> std::unique_ptr<zip::ByteSource> { throw std::bad_alloc(); };
    try {
        TMapInfo table("x.pk3", std::move(options));
        FAIL() << "no exception";
    } catch (const EOutOfMemory& e) {
        EXPECT_STREQ(e.what(), "Out of memory");
    }
}

// Counts the archive's openings and how many are still open.
class CountingSource final : public zip::ByteSource {
public:
    // The counters belong to the test and must outlive the source: opened only grows, while open
    // is kept by reference for the destructor to lower.
    CountingSource(const std::string& bytes, int& opened, int& open) : inner_(bytes), open_(open) {
        ++opened;
        ++open_;
    }
    ~CountingSource() override { --open_; }
    std::uint64_t size() const override { return inner_.size(); }
    std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> buf) override {
        return inner_.readAt(offset, buf);
    }

private:
    zip::MemorySource inner_;
    int& open_;
};

TEST(MapInfoFiles, OpensOnceForTheBuildAndClosesAgain) {
    const std::string archive = ArchiveOf({{.name = "a.arena", .data = Arena("mp_a")},
                                           {.name = "big.bin", .data = "not read"},
                                           {.name = "b.arena", .data = Arena("mp_b")},
                                           {.name = "c.arena", .data = Arena("mp_c")},
                                           {.name = "levelshots/mp_b.jpg", .data = "b"}});
    int opened = 0;
    int open = 0;
    TMapInfoOptions options;
    // Captures the archive and both counters by reference; they are declared before the table and
    // so outlive it and its later openings.
    options.opener = [&] { return std::make_unique<CountingSource>(archive, opened, open); };
    const TMapInfo table("x.pk3", std::move(options));
    EXPECT_EQ(table.Count, 3);
    // The directory and the three descriptions through one opening, closed once built.
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(open, 0);
    // A picture asked for later opens the archive again, and lets it go again.
    ASSERT_TRUE(table.ReadLevelShot(1));
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(open, 0);
}

TEST(MapInfoFailures, MissingFileNamesItsAbsolutePath) {
    test::TempDir dir;
    const std::string path = (dir.path() / "missing.pk3").string();
    try {
        TMapInfo table(path);
        FAIL() << "no exception";
    } catch (const EFOpenError& e) {
        const std::string message = e.what();
        // rfind from position 0 matches only at the start, so this is a prefix test. The reason
        // that follows may vary, but must not end in a period or a line break.
        EXPECT_EQ(message.rfind("Cannot open file \"" + zip::AbsolutePath(path) + "\". ", 0), 0u)
            << message;
        EXPECT_NE(message.back(), '.');
        EXPECT_NE(message.back(), '\n');
    }
}

TEST(MapInfoFiles, ReadsFromDiskAndLetsGoOfTheFile) {
    test::TempDir dir;
    const std::string path =
        dir.Write("maps.pk3", ArchiveOf({{.name = "x.arena", .data = Arena("x")}}));
    const TMapInfo table(path);
    EXPECT_EQ(MapNames(table), (std::vector<std::string>{"x"}));
    EXPECT_FALSE(table.IsCod2);
    // The archive is closed: it can be replaced and deleted while the table lives.
    std::filesystem::rename(path, path + ".old");
    std::filesystem::remove(path + ".old");
    // The record is read after the file is gone, so it must have been copied into the table.
    EXPECT_EQ(table.Maps[0].MapName, "x");
}

}  // namespace
}  // namespace zmi
