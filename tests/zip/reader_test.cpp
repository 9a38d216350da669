// The archive reader on its own: names, numbering, extraction and its limits.
#include "zip/reader.h"
#include "support/test_support.h"
#include "zip/errors.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zmi::zip {
namespace {

using makezip::EntryPlan;
using test::ArchiveOf;

ZipReader ReaderOf(const std::string& archive) {
    ZipReader reader;
    reader.SetOpener([archive] { return std::make_unique<MemorySource>(archive); });
    reader.ReadZip();
    return reader;
}

TEST(ZipReaderNames, AfterLastSlashBackslashOrColon) {
    const struct {
        const char* stored;
        const char* name;
    } cases[] = {
        {"x.arena", "x.arena"},
        {"maps/mp/x.arena", "x.arena"},
        {"maps\\mp\\x.arena", "x.arena"},
        {"c:x.arena", "x.arena"},
        {"folder/", ""},
        {"a/b:c\\d", "d"},
    };
    for (const auto& c : cases) {
        const auto reader = ReaderOf(ArchiveOf({{.name = c.stored, .data = "x"}}));
        ASSERT_EQ(reader.Count(), 1);
        EXPECT_EQ(reader.Filename(0), c.name) << c.stored;
    }
}

TEST(ZipReaderDirectory, CountsEveryEntryInOrderOfTheirData) {
    const auto reader = ReaderOf(ArchiveOf({{.name = "dir/", .method = 0},
                                            {.name = "dir/a.txt", .data = "a"},
                                            {.name = "b.txt", .data = "b"}},
                                           {.centralOrder = {2, 1, 0}}));
    ASSERT_EQ(reader.Count(), 3);
    EXPECT_EQ(reader.Filename(0), "");
    EXPECT_EQ(reader.Filename(1), "a.txt");
    EXPECT_EQ(reader.Filename(2), "b.txt");
}

TEST(ZipReaderDirectory, FilterKeepsOnlyWhatIsAsked) {
    // Judged by the file name alone, or by the stored name with its folders.
    const struct {
        const char* what;
        std::vector<EntryPlan> entries;
        bool byStoredName;
        NameFilter keep;
        std::vector<std::string> kept;
    } cases[] = {
        {"file names",
         {{.name = "a.txt", .data = "a"},
          {.name = "b.arena", .data = "b"},
          {.name = "c.txt", .data = "c"}},
         false,
         [](std::string_view name) { return name != "a.txt"; },
         {"b.arena", "c.txt"}},
        {"stored names see their folders",
         {{.name = "textures/a.jpg", .data = "a"},
          {.name = "levelshots/a.jpg", .data = "b"},
          {.name = "LevelShots\\b.jpg", .data = "c"}},
         true,
         [](std::string_view name) { return !name.starts_with("textures/"); },
         {"levelshots/a.jpg", "LevelShots\\b.jpg"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZipReader reader;
        const std::string archive = ArchiveOf(c.entries);
        reader.SetOpener([archive] { return std::make_unique<MemorySource>(archive); });
        if (c.byStoredName)
            reader.ReadZipByStoredName(c.keep);
        else
            reader.ReadZip(c.keep);
        ASSERT_EQ(reader.Count(), static_cast<int>(c.kept.size()));
        for (int i = 0; i < reader.Count(); ++i)
            EXPECT_EQ(c.byStoredName ? reader.EntryAt(i).storedName : reader.Filename(i),
                      c.kept[static_cast<std::size_t>(i)]);
    }
}

// The same bytes, but without a view: the reader copies the directory out.
class ReadOnlySource final : public ByteSource {
public:
    explicit ReadOnlySource(std::string bytes) : inner_(std::move(bytes)) {}
    std::uint64_t size() const override { return inner_.size(); }
    std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> buf) override {
        return inner_.readAt(offset, buf);
    }

private:
    MemorySource inner_;
};

TEST(ZipReaderDirectory, ViewAndCopyReadTheSame) {
    // Records that straddle the copying buffer's refills at every length,
    // with the longest name, extra field and comment a record can have.
    std::vector<EntryPlan> entries;
    for (int i = 0; i < 3000; ++i)
        entries.push_back({.name = std::string(static_cast<std::size_t>(i % 97), 'd') + "/m" +
                                   std::to_string(i) + (i % 3 ? ".arena" : ".txt"),
                           .data = "map \"" + std::to_string(i) + "\""});
    entries.push_back({.name = std::string(65535 - 8, 'n') + "/x.arena", .data = "x"});
    entries.push_back({.name = "z64.arena", .data = "z", .zip64 = true});
    const std::string archive = ArchiveOf(entries, {.comment = std::string(65535, 'c')});

    const auto read = [](std::function<std::unique_ptr<ByteSource>()> open, bool suffix) {
        ZipReader reader;
        reader.SetOpener(std::move(open));
        if (suffix)
            reader.ReadZipEndingIn(".arena");
        else
            reader.ReadZip();
        std::vector<std::string> seen;
        for (int i = 0; i < reader.Count(); ++i) {
            std::string out;
            EXPECT_EQ(reader.UnZipToStream(i, out), 1);
            seen.push_back(reader.Filename(i) + "=" + out);
        }
        return seen;
    };
    for (const bool suffix : {false, true}) {
        const auto viewed = read([&] { return std::make_unique<MemorySource>(archive); }, suffix);
        const auto copied = read([&] { return std::make_unique<ReadOnlySource>(archive); }, suffix);
        EXPECT_EQ(viewed.size(), suffix ? 2002u : 3002u);
        EXPECT_EQ(viewed, copied);
    }
}

TEST(ZipReaderDirectory, NamesEndingInTheSuffixAnyCaseAndNoOthers) {
    // Around the eight bytes judged at once, and bytes that differ from the
    // suffix's only in the bit that tells letters' cases apart (which the
    // side entries' first look ignores, so its full check must not). Names of
    // fewer than four bytes, whose first look reads the record's fixed
    // fields in their place. Each form of the walk judges the suffix alike.
    enum Kept { No, Main, Side };
    const std::vector<std::pair<std::string, Kept>> cases = {
        {".arena", Main},
        {"a.arena", Main},
        {"ab.arena", Main},
        {"abc.ARENA", Main},
        {"dir/x.ArEnA", Main},
        {"ab.arenA", Main},
        {"arena", No},
        {"ab\x0e"
         "arena",
         No},
        {"abcarena", No},
        {"ab.aren\x01", No},
        {"ab.\xc1rena", No},
        {"ab.@rena", No},
        {"ab.arena ", No},
        {"ab.arenas", No},
        {"a.arena/x", No},
        {"", No},
        {"a", No},
        {"ena", No},
        {"levelshots/a.jpg", Side},
        {"LevelShots\\B.JPG", Side},
        {"levelshots/c\x0ejpg", No},
        {"levelshots/d.\x0aPG", No},
        {"levelshots/sub/e.jpg", No},
        {"levelshots/.jpg", No},
        {"images/loadscreen_f.iwi", Side},
        {"xlevelshots/g.jpg", No},
        {".jpg", No},
        // A place for names of one length only.
        {"scripts/arenas.txt", Side},
        {"SCRIPTS\\Arenas.TXT", Side},
        {"scripts/abcdef.txt", Side},
        {"scripts/other.txt", No},
        {"scripts/arenas1.txt", No},
    };
    static constexpr std::array<ZipReader::AlsoKeep::Place, 3> kPlaces = {{
        {"levelshots/", ".jpg"},
        {"images/loadscreen", ".iwi"},
        {"scripts/", ".txt", 18},
    }};
    std::vector<EntryPlan> entries;
    for (const auto& [name, kept] : cases) entries.push_back({.name = name, .data = "x"});
    const std::string archive = ArchiveOf(entries);
    for (const bool withSide : {false, true}) {
        ZipReader reader;
        reader.SetOpener([archive] { return std::make_unique<MemorySource>(archive); });
        if (withSide)
            reader.ReadZipEndingIn(".arena", SIZE_MAX, {.places = kPlaces, .most = 100});
        else
            reader.ReadZipEndingIn(".arena");
        std::vector<std::string> seen, seenSide, expected, expectedSide;
        for (int i = 0; i < reader.Count(); ++i) seen.push_back(reader.EntryAt(i).storedName);
        for (const auto& e : reader.SideEntries()) seenSide.push_back(e.storedName);
        for (const auto& [name, kept] : cases) {
            if (kept == Main) expected.push_back(name);
            if (kept == Side && withSide) expectedSide.push_back(name);
        }
        EXPECT_EQ(seen, expected) << (withSide ? "with" : "without") << " an AlsoKeep";
        EXPECT_EQ(seenSide, expectedSide);
    }
}

TEST(ZipReaderDirectory, AlsoKeepOfTheMostPlacesItTakes) {
    // Every place a suffix of its own, each with a name kept and one passed
    // over; one place more is refused rather than judged.
    std::vector<std::string> suffixes;
    for (std::size_t k = 0; k <= ZipReader::AlsoKeep::kMostPlaces; ++k) {
        char suffix[8];
        std::snprintf(suffix, sizeof suffix, ".%c%02zu", 'a' + static_cast<int>(k % 26), k);
        suffixes.emplace_back(suffix);
    }
    std::vector<ZipReader::AlsoKeep::Place> places;
    for (const std::string& suffix : suffixes) places.push_back({"p/", suffix});
    std::vector<EntryPlan> entries{{.name = "m.arena", .data = "x"}};
    std::vector<std::string> expectedSide;
    for (std::size_t k = 0; k < ZipReader::AlsoKeep::kMostPlaces; ++k) {
        expectedSide.push_back("p/" + std::to_string(k) + suffixes[k]);
        entries.push_back({.name = expectedSide.back(), .data = "x"});
        entries.push_back({.name = "q/" + std::to_string(k) + suffixes[k], .data = "x"});
    }
    const std::string archive = ArchiveOf(entries);
    ZipReader reader;
    reader.SetOpener([archive] { return std::make_unique<MemorySource>(archive); });
    const std::span all(places);
    reader.ReadZipEndingIn(".arena", SIZE_MAX,
                           {.places = all.first(ZipReader::AlsoKeep::kMostPlaces), .most = 1000});
    ASSERT_EQ(reader.Count(), 1);
    EXPECT_EQ(reader.EntryAt(0).storedName, "m.arena");
    std::vector<std::string> seenSide;
    for (const auto& e : reader.SideEntries()) seenSide.push_back(e.storedName);
    EXPECT_EQ(seenSide, expectedSide);
    EXPECT_THROW(reader.ReadZipEndingIn(".arena", SIZE_MAX, {.places = all, .most = 1000}),
                 std::invalid_argument);
}

TEST(ZipReaderDirectory, TruncatedDirectoryIsNotValid) {
    std::string archive =
        ArchiveOf({{.name = "a.txt", .data = "a"}, {.name = "b.txt", .data = "b"}});
    // Claim one entry more than the directory holds.
    const std::size_t countAt = archive.size() - 22 + 10;
    archive[countAt] = 3;
    archive[countAt - 2] = 3;
    EXPECT_THROW(ReaderOf(archive), EBadZipFile);
}

TEST(ZipReaderExtract, StoredAndDeflatedGiveTheContent) {
    const std::string text(100000, 'q');
    auto reader = ReaderOf(ArchiveOf(
        {{.name = "s", .data = text, .method = makezip::kStored}, {.name = "d", .data = text}}));
    for (int i = 0; i < 2; ++i) {
        std::string out;
        EXPECT_EQ(reader.UnZipToStream(i, out), 1);
        EXPECT_EQ(out, text);
    }
}

// A buffer of the recorded size takes the inflater's output in place, piece
// after piece, and a stored entry's by copy; the CRC-32 is judged over both
// ways alike, and an entry that holds more than it records is cut at the
// buffer's end. The text's numbers differ all along, so that a piece put in
// the wrong place shows.
TEST(ZipReaderExtract, IntoABufferOfTheRecordedSize) {
    std::string text;
    for (int i = 0; text.size() < 700000; ++i) text += std::to_string(i * 7919 % 100003) + ',';
    struct Case {
        const char* what;
        EntryPlan plan;
        std::size_t capacity;
        ZipReader::Extraction result;
        std::string_view held;
    };
    const std::vector<Case> cases = {
        {"deflated",
         {.name = "d", .data = text},
         text.size(),
         ZipReader::Extraction::Extracted,
         text},
        {"stored",
         {.name = "s", .data = text, .method = makezip::kStored},
         text.size(),
         ZipReader::Extraction::Extracted,
         text},
        {"wrong CRC",
         {.name = "c", .data = text, .crc = 0},
         text.size(),
         ZipReader::Extraction::NotExtracted,
         text},
        {"more than recorded",
         {.name = "m", .data = text, .uncompressedSize = 300000},
         300000,
         ZipReader::Extraction::NotExtracted,
         std::string_view(text).substr(0, 300000)},
    };
    for (const Case& c : cases) {
        auto reader = ReaderOf(ArchiveOf({c.plan}));
        BufferSink sink(c.capacity);
        EXPECT_EQ(reader.Extract(0, sink, text.size()).result, c.result) << c.what;
        EXPECT_EQ(sink.Text(), c.held) << c.what;
    }
}

TEST(ZipReaderExtract, BufferRefusesMoreThanItsSize) {
    BufferSink sink(4);
    const std::array<std::uint8_t, 3> bytes{1, 2, 3};
    sink.Consume(bytes);
    EXPECT_THROW(sink.Consume(bytes), std::length_error);
    // What it lends is only what is left, and what is written there is kept as it is.
    const std::span<std::uint8_t> room = sink.Room(10);
    ASSERT_EQ(room.size(), 1u);
    room[0] = 9;
    sink.Consume(room);
    EXPECT_EQ(std::vector<std::uint8_t>(sink.View().begin(), sink.View().end()),
              (std::vector<std::uint8_t>{1, 2, 3, 9}));
    EXPECT_TRUE(sink.Room(10).empty());
}

TEST(ZipReaderExtract, ClaimedSizeIsNotAllocatedUpFront) {
    // A few bytes of data that claim nearly 2 GiB.
    auto reader =
        ReaderOf(ArchiveOf({{.name = "x", .data = "tiny", .uncompressedSize = (1ull << 31) - 1}}));
    std::string out;
    EXPECT_EQ(reader.UnZipToStream(0, out), 1);
    EXPECT_EQ(out, "tiny");
    EXPECT_LE(out.capacity(), 1u << 20);
}

TEST(ZipReaderExtract, LocalHeaderOutsideTheFileIsPrematureEnd) {
    std::string archive = ArchiveOf({{.name = "x", .data = "x", .zip64 = true}});
    // The Zip64 extra of the directory holds the offset: point it far past the end.
    const std::size_t directoryExtra = archive.find("\x01\x00\x18\x00", 0, 4);
    ASSERT_NE(directoryExtra, std::string::npos);
    archive[directoryExtra + 4 + 16 + 6] = 0x10;
    auto reader = ReaderOf(archive);
    std::string out;
    EXPECT_THROW(reader.UnZipToStream(0, out), EFatalUnzipError);
}

// The map descriptions among the legacy fixtures, read end to end.
TEST(ZipReaderFixtures, LegacyArenaEntriesThroughTheTable) {
    const auto dir = test::FixtureDir("legacy");
    if (!dir) GTEST_SKIP() << "../shared/fixtures/legacy is absent; legacy archives not tested";
    // Their tiny descriptions, empty or the one word "x", name no map.
    const struct {
        const char* file;
        int count;
        int messages;
    } cases[] = {
        {"za-shrink.zip", 42, 0},       {"za-reduce1.zip", 42, 0},
        {"za-reduce2.zip", 42, 0},      {"za-reduce3.zip", 42, 0},
        {"za-reduce4.zip", 42, 0},      {"za-tiny_shrink.zip", 0, 0},
        {"za-tiny_reduce1.zip", 0, 0},  {"za-tiny_reduce4.zip", 0, 0},
        {"za-unknown_bzip2.zip", 0, 1}, {"za-unknown_method.zip", 0, 1},
    };
    for (const auto& c : cases) {
        int messages = 0;
        TMapInfoOptions options;
        options.onMessage = [&](const Message&) { ++messages; };
        const TMapInfo table((*dir / c.file).string(), std::move(options));
        EXPECT_EQ(table.Count, c.count) << c.file;
        EXPECT_EQ(messages, c.messages) << c.file;
        // One description of 42 blocks, a map each: identical whichever method packed it.
        if (c.count == 42) {
            EXPECT_EQ(table.Maps[0], (TMapInfoRecord{.LongName = "Old Harbor",
                                                     .MapName = "mp_harbor",
                                                     .DM = true,
                                                     .TDM = true,
                                                     .SD = true,
                                                     .RE = true}))
                << c.file;
            EXPECT_EQ(table.Maps[1].LongName, "Crossfire Map") << c.file;
            // A long name holding "Map" leaves the in-game name alone.
            EXPECT_EQ(table.Maps[1].MapName, "mp_crossfire") << c.file;
            EXPECT_EQ(table.Maps[42], TMapInfoRecord{}) << c.file;
        }
    }
}

}  // namespace
}  // namespace zmi::zip
