// Which entry is a map's picture: found by name in the directory the table
// walked, and read only when asked for.
#include "mapinfo/level_shots.h"
#include "support/allocations.h"
#include "support/test_support.h"
#include "zip/errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <optional>

namespace zmi {
namespace {

using makezip::EntryPlan;
using test::ArchiveOf;
using test::TableOf;

// Without braces this makes a file of one entry. The budget test below, which lists many maps in
// one file, wraps each entry in braces instead.
std::string Arena(const std::string& map) {
    return "map \"" + map + "\"\n";
}

// The default data is no real picture. That is enough for ReadLevelShot, whose cases here compare
// stored bytes, but CheckLevelShot judges the content, so its sound cases pass data from Tga.
EntryPlan File(std::string name, std::string data = "picture") {
    return {.name = std::move(name), .data = std::move(data)};
}

// One archive and the entry expected for its first map. The path is kept as a bare pointer, so the
// string behind it has to outlive the test run.
struct PictureCase {
    const char* what;
    const char* path;  // the archive's own name, which gives its kind
    std::vector<EntryPlan> entries;
    // Spelled exactly as the archive spells it, since the test compares it byte for byte; nullopt
    // means that no picture may be found.
    std::optional<std::string> expected;  // the entry read for the first map
};

class LevelShotChoice : public testing::TestWithParam<PictureCase> {};

TEST_P(LevelShotChoice, ReadsTheEntryTheGameShows) {
    const PictureCase& c = GetParam();
    // The path decides which game's kind is looked for first: with the same two pictures in the
    // archive, an .iwd shows images/loadscreen_mp_a.iwi before levelshots/mp_a.jpg.
    const auto table = TableOf(ArchiveOf(c.entries), c.path);
    ASSERT_GE(table->Count, 1);
    const auto shot = table->ReadLevelShot(0);
    if (!c.expected) {
        // The message is evaluated only when the expectation fails, which is when a shot is there,
        // so an empty optional is not dereferenced.
        EXPECT_FALSE(shot) << shot->Entry;
        return;
    }
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->Entry, *c.expected);
    // The plan is looked up by the expected name, so the bytes can be compared with what went into
    // the archive and not just the name of the entry chosen.
    const auto stored = std::find_if(c.entries.begin(), c.entries.end(),
                                     [&](const EntryPlan& e) { return e.name == *c.expected; });
    // Stops a case whose expected name is missing from its own entries before the end iterator is
    // dereferenced.
    ASSERT_NE(stored, c.entries.end());
    EXPECT_EQ(shot->Text(), stored->data);
}

// Kept at namespace scope because the cases hold only c_str() of these two strings.
const std::string kPk3 = "C:\\maps\\x.pk3";
const std::string kIwd = "C:\\maps\\x.iwd";

// The .pk3 cases fix the order jpg, tga, dds, whatever order the archive lists them in, and the
// folder, levelshots itself and neither a parent nor a subfolder of it. The .iwd cases put the
// name given by the level file first: with "levelBriefing,loadscreen_custom",
// images/loadscreen_custom.iwi wins over images/loadscreen_mp_a.iwi, which is taken when the named
// image is absent or there is no level file. The crc of 1 does not match "broken", so that read
// fails and the next kind is tried.
INSTANTIATE_TEST_SUITE_P(
    Names, LevelShotChoice,
    testing::Values(
        PictureCase{"jpeg",
                    kPk3.c_str(),
                    {File("maps/mp/mp_a.arena", Arena("mp_a")), File("levelshots/mp_a.jpg")},
                    "levelshots/mp_a.jpg"},
        PictureCase{"any case, either slash",
                    kPk3.c_str(),
                    {File("scripts/x.arena", Arena("MP_A")), File("LevelShots\\Mp_A.TGA")},
                    "LevelShots\\Mp_A.TGA"},
        PictureCase{"jpg before tga before dds",
                    kPk3.c_str(),
                    {File("x.arena", Arena("mp_a")), File("levelshots/mp_a.dds"),
                     File("levelshots/mp_a.tga"), File("levelshots/mp_a.jpg")},
                    "levelshots/mp_a.jpg"},
        PictureCase{"tga before dds",
                    kPk3.c_str(),
                    {File("x.arena", Arena("mp_a")), File("levelshots/mp_a.dds"),
                     File("levelshots/mp_a.tga")},
                    "levelshots/mp_a.tga"},
        PictureCase{"a damaged jpeg gives way to the tga",
                    kPk3.c_str(),
                    {File("x.arena", Arena("mp_a")),
                     {.name = "levelshots/mp_a.jpg", .data = "broken", .crc = 1},
                     File("levelshots/mp_a.tga")},
                    "levelshots/mp_a.tga"},
        PictureCase{"another map's picture",
                    kPk3.c_str(),
                    {File("x.arena", Arena("mp_a")), File("levelshots/mp_b.jpg")},
                    std::nullopt},
        PictureCase{"not in the folder the game reads",
                    kPk3.c_str(),
                    {File("x.arena", Arena("mp_a")), File("x/levelshots/mp_a.jpg"),
                     File("levelshots/sub/mp_a.jpg")},
                    std::nullopt},
        PictureCase{"a kind no game shows",
                    kPk3.c_str(),
                    {File("x.arena", Arena("mp_a")), File("levelshots/mp_a.png")},
                    std::nullopt},
        PictureCase{"load screen named by the level file",
                    kIwd.c_str(),
                    {File("mp/mp_a.arena", Arena("mp_a")),
                     File("maps/mp/mp_a.csv", "x,y\nlevelBriefing,loadscreen_custom\n"),
                     File("images/loadscreen_mp_a.iwi"), File("images/loadscreen_custom.iwi")},
                    "images/loadscreen_custom.iwi"},
        PictureCase{"an image not named as load screens are",
                    kIwd.c_str(),
                    {File("mp/mp_a.arena", Arena("mp_a")),
                     File("maps/mp/mp_a.csv", "\"levelbriefing\" , \"Brief_A\"\r\n"),
                     File("images/wall.iwi"), File("Images\\brief_a.IWI")},
                    "Images\\brief_a.IWI"},
        PictureCase{"a level file naming nothing there",
                    kIwd.c_str(),
                    {File("mp/mp_a.arena", Arena("mp_a")),
                     File("maps/mp/mp_a.csv", "levelBriefing,missing\n"),
                     File("images/loadscreen_mp_a.iwi")},
                    "images/loadscreen_mp_a.iwi"},
        PictureCase{"a level file naming a path",
                    kIwd.c_str(),
                    {File("mp/mp_a.arena", Arena("mp_a")),
                     File("maps/mp/mp_a.csv", "levelBriefing,../loadscreen_mp_b\n"),
                     File("images/loadscreen_mp_b.iwi")},
                    std::nullopt},
        PictureCase{"no level file",
                    kIwd.c_str(),
                    {File("mp/mp_a.arena", Arena("mp_a")), File("images/loadscreen_mp_a.iwi")},
                    "images/loadscreen_mp_a.iwi"},
        PictureCase{"each game's own kind first",
                    kIwd.c_str(),
                    {File("mp/mp_a.arena", Arena("mp_a")), File("levelshots/mp_a.jpg"),
                     File("images/loadscreen_mp_a.iwi")},
                    "images/loadscreen_mp_a.iwi"},
        PictureCase{"the other game's kind where it is the only one",
                    kIwd.c_str(),
                    {File("mp/mp_a.arena", Arena("mp_a")), File("levelshots/mp_a.jpg")},
                    "levelshots/mp_a.jpg"}),
    [](const testing::TestParamInfo<PictureCase>& param) {
        // GoogleTest takes only letters, digits and underscores in a parameter name, so "any case,
        // either slash" becomes any_case__either_slash. Names must also be unique, so two cases
        // may not differ in punctuation alone. The cast matters because isalnum is undefined for a
        // negative char.
        std::string name;
        for (const char* p = param.param.what; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

TEST(LevelShots, EachMapItsOwnAndNoneBeyondTheTable) {
    const auto table =
        TableOf(ArchiveOf({File("a.arena", Arena("mp_a")), File("b.arena", Arena("mp_b")),
                           File("levelshots/mp_b.jpg", "b")}));
    ASSERT_EQ(table->Count, 2);
    // The archive holds a picture, but it is mp_b's: the first map gets nothing and does not
    // borrow it.
    EXPECT_FALSE(table->ReadLevelShot(0));
    ASSERT_TRUE(table->ReadLevelShot(1));
    EXPECT_EQ(table->ReadLevelShot(1)->Text(), "b");
    // With two maps, 2 is the first index past the end; it and a negative index give an empty
    // result and not an access outside the table.
    EXPECT_FALSE(table->ReadLevelShot(2));
    EXPECT_FALSE(table->ReadLevelShot(-1));
}

TEST(LevelShots, NothingIsExtractedUntilAskedAndTheTableStaysAsBuilt) {
    const auto table =
        TableOf(ArchiveOf({File("a.arena", Arena("mp_a")), File("levelshots/mp_a.jpg")}));
    // The one entry decoded while building is the arena file; the picture is still untouched.
    EXPECT_EQ(table->ReaderSpent().decoded, 1);
    // Reads asked for later are counted here, in the caller's own counter. It adds up over calls:
    // 1 after the first read and 2 after the second, which shows that the picture is decoded anew
    // and not cached. The table's own count stays at 1.
    zip::ZipReader::Stats spent;
    ASSERT_TRUE(table->ReadLevelShot(0, spent));
    EXPECT_EQ(spent.decoded, 1);
    ASSERT_TRUE(table->ReadLevelShot(0, spent));
    EXPECT_EQ(spent.decoded, 2);
    EXPECT_EQ(table->ReaderSpent().decoded, 1);
}

// The opener is called again when a picture is read, so an archive can vanish between building the
// table and asking. The error thrown then must come out as an empty result, not escape to the
// caller.
TEST(LevelShots, AnArchiveGoneSinceGivesNoPicture) {
    bool gone = false;
    TMapInfoOptions options;
    const std::string archive =
        ArchiveOf({File("a.arena", Arena("mp_a")), File("levelshots/mp_a.jpg")});
    // Captures by reference, so gone and archive have to outlive the table; being declared before
    // it, they are destroyed after it.
    options.opener = [&]() -> std::unique_ptr<zip::ByteSource> {
        if (gone) throw EFOpenError("x");
        return std::make_unique<zip::MemorySource>(archive);
    };
    const TMapInfo table("x.pk3", std::move(options));
    // Set only once the table is built, as the constructor needs the opener to succeed.
    gone = true;
    EXPECT_FALSE(table.ReadLevelShot(0));
}

TEST(LevelShots, AnArchiveOfPicturesAloneKeepsABoundedFew) {
    std::vector<EntryPlan> entries = {File("a.arena", Arena("mp_a"))};
    // Fifty more pictures than the table keeps, none of them for a map it lists, so the cap is
    // filled before the map's own picture is reached.
    for (std::size_t k = 0; k < TMapInfo::kPictureCandidates + 50; ++k)
        entries.push_back(File("levelshots/other_" + std::to_string(k) + ".jpg", ""));
    // The map's own comes after the cap: it is not kept, so it is not read.
    entries.push_back(File("levelshots/mp_a.jpg"));
    const std::string archive = ArchiveOf(entries);
    TMapInfoOptions options;
    options.opener = [&archive] { return std::make_unique<zip::BorrowedSource>(archive); };
    // Starts after the archive is built, so the peak reflects the building of the table and not
    // the making of the test data.
    const test::HeapPeak heap;
    const TMapInfo table("x.pk3", std::move(options));
    EXPECT_LT(heap.Bytes(), std::size_t{1} << 20);
    EXPECT_EQ(table.Count, 1);
    // Exactly the cap: the surplus is dropped, and what came first is kept.
    EXPECT_EQ(table.PictureCandidates(), TMapInfo::kPictureCandidates);
    EXPECT_FALSE(table.ReadLevelShot(0));
}

// An uncompressed 24-bit TGA of side x side pixels of one grey: large, yet
// small once deflated.
std::string Tga(int side) {
    // The header is 18 bytes, and fields left at zero mean no image ID and no colour map.
    std::string tga(18, '\0');
    tga[2] = 2;
    // Width and height are 16-bit, low byte first: a side of 2048 is 0x0800, stored as 0 and then
    // 8. A side above 65535 would not fit.
    tga[12] = static_cast<char>(side & 0xFF);
    tga[13] = static_cast<char>(side >> 8);
    tga[14] = tga[12];
    tga[15] = tga[13];
    tga[16] = 24;
    // Three bytes a pixel, multiplied as size_t so that a large side cannot overflow int. Tga(4)
    // is 18 + 48 = 66 bytes; Tga(2048) is 18 bytes more than 12 MiB.
    return tga + std::string(std::size_t(3) * std::size_t(side) * std::size_t(side), '\x40');
}

// A case for CheckLevelShot, without the arena entry, which the test adds itself. Shown and
// problems are independent: a map with no picture at all has neither.
struct CheckCase {
    const char* what;
    std::vector<EntryPlan> entries;
    std::optional<std::string> shown;  // the entry judged sound
    // Compared as a whole, so the order counts: the kinds are reported as they are tried, jpg,
    // tga, dds, and not as the archive lists them.
    std::vector<TPictureProblem> problems;
};

TEST(LevelShotCheck, EachPictureLeftOutWithItsFault) {
    const auto Damaged = [](const char* entry) {
        return TPictureProblem{entry, TPictureFault::Damaged};
    };
    // The oversized entries really hold 66 bytes and only record a size one over the limit, so
    // TooLarge must come from the directory. The shortened file keeps 30 of its 66 bytes, the
    // header and 4 of the 16 pixels the header promises; its CRC-32 is right, so only a look at
    // the content finds it Damaged.
    const CheckCase cases[] = {
        {"a sound one", {File("levelshots/mp_a.tga", Tga(4))}, "levelshots/mp_a.tga", {}},
        {"none", {File("levelshots/mp_b.tga", Tga(4))}, std::nullopt, {}},
        {"over the limit, by what the directory records",
         {{.name = "levelshots/mp_a.tga",
           .data = Tga(4),
           .uncompressedSize = TMapInfo::kPictureLimit + 1}},
         std::nullopt,
         {{"levelshots/mp_a.tga", TPictureFault::TooLarge}}},
        {"bytes that fail their CRC-32",
         {{.name = "levelshots/mp_a.tga", .data = Tga(4), .crc = 1}},
         std::nullopt,
         {Damaged("levelshots/mp_a.tga")}},
        {"a header that promises more than the file holds",
         {File("levelshots/mp_a.tga", Tga(4).substr(0, 30))},
         std::nullopt,
         {Damaged("levelshots/mp_a.tga")}},
        {"no picture at all",
         {File("levelshots/mp_a.jpg", "text")},
         std::nullopt,
         {Damaged("levelshots/mp_a.jpg")}},
        {"passed over for the next kind, each told",
         {{.name = "levelshots/mp_a.jpg", .data = "x", .crc = 1},
          {.name = "levelshots/mp_a.tga",
           .data = Tga(4),
           .uncompressedSize = TMapInfo::kPictureLimit + 1},
          File("levelshots/mp_a.dds", "no picture")},
         std::nullopt,
         {Damaged("levelshots/mp_a.jpg"),
          {"levelshots/mp_a.tga", TPictureFault::TooLarge},
          Damaged("levelshots/mp_a.dds")}},
    };
    for (const CheckCase& c : cases) {
        std::vector<EntryPlan> entries = c.entries;
        entries.insert(entries.begin(), File("a.arena", Arena("mp_a")));
        const auto table = TableOf(ArchiveOf(entries));
        // A new budget for each case, so that what one case reads cannot leave a later one
        // unchecked.
        TPictureBudget budget;
        const TLevelShotCheck check = table->CheckLevelShot(0, budget);
        ASSERT_EQ(check.Shot.has_value(), c.shown.has_value()) << c.what;
        if (c.shown) {
            EXPECT_EQ(check.Shot->Entry, *c.shown) << c.what;
            EXPECT_EQ(check.Size, (picture::Size{4, 4})) << c.what;
        }
        EXPECT_EQ(check.Problems, c.problems) << c.what;
        // Tells a map that was judged and has no picture from one that was not judged: in the case
        // "none" Shot and Problems are both empty, and only this flag says that the answer is
        // final.
        EXPECT_FALSE(check.NotChecked) << c.what;
        EXPECT_FALSE(budget.spent) << c.what;
    }
}

// What the budget lets through of one table's pictures, and what it leaves
// unchecked: never what a page reads of one map.
TEST(LevelShotCheck, OneBudgetForTheTablesPictures) {
    const struct {
        const char* what;
        int maps;
        // The pictures of map k.
        std::function<std::vector<EntryPlan>(const std::string& map)> pictures;
        // Also the index of the map in which the budget runs out; equal to maps where it lasts for
        // the whole table.
        int checked;  // the maps judged before the budget is spent
        // Whether an unbudgeted read of the last map can succeed; damaged pictures would give
        // nothing with or without a budget.
        bool soundPictures;
    } cases[] = {
        // 12 MiB each: five fit 64 MiB.
        {"bytes, of large pictures of one colour", 8,
         [](const std::string& map) {
             // Pixels of a single grey deflate to very little, so the archive stays small while
             // its decoded size is what uses up the budget.
             return std::vector<EntryPlan>{File("levelshots/" + map + ".tga", Tga(2048))};
         },
         5, true},
        // Three reads each: 43 maps and one read of the 44th.
        {"reads, of many damaged pictures", TMapInfo::kSlots,
         [](const std::string& map) {
             std::vector<EntryPlan> damaged;
             for (const char* kind : {".jpg", ".tga", ".dds"})
                 damaged.push_back({.name = "levelshots/" + map + kind, .data = "x", .crc = 1});
             return damaged;
         },
         43, false},
        // A table's worth of 512 x 512 level shots is within it.
        {"a full table of real level shots", TMapInfo::kSlots,
         [](const std::string& map) {
             return std::vector<EntryPlan>{File("levelshots/" + map + ".tga", Tga(512))};
         },
         TMapInfo::kSlots, true},
    };
    for (const auto& c : cases) {
        std::vector<EntryPlan> entries;
        std::string arena;
        for (int k = 0; k < c.maps; ++k) {
            const std::string map = "mp_" + std::to_string(k);
            // All the maps share one arena file, in order, so that map k is also index k in the
            // table.
            arena += "{\nmap \"" + map + "\"\n}\n";
            // The vector returned by pictures lives until the loop ends, so its elements can be
            // moved out.
            for (EntryPlan& e : c.pictures(map)) entries.push_back(std::move(e));
        }
        entries.insert(entries.begin(), File("maps.arena", arena));
        const auto table = TableOf(ArchiveOf(entries));
        ASSERT_EQ(table->Count, c.maps) << c.what;
        // One budget for all the maps of the table, carried from call to call. With five maps
        // checked out of eight, maps 0 to 4 are judged, map 5 exhausts it, and maps 6 and 7 find
        // it spent.
        TPictureBudget budget;
        for (int k = 0; k < c.maps; ++k) {
            const TLevelShotCheck check = table->CheckLevelShot(k, budget);
            // The one the budget runs out in was begun; those after it not at all.
            EXPECT_EQ(check.NotChecked, k >= c.checked) << c.what << " " << k;
            // The map at k == checked is left out of both branches: it may have reported some
            // faults before the budget ran out, so neither an empty list nor a full verdict can be
            // expected of it.
            if (k > c.checked) {
                EXPECT_TRUE(check.Problems.empty()) << c.what << " " << k;
            } else if (k < c.checked) {
                // For a judged map here it is one or the other: a sound picture without problems,
                // or problems and no picture.
                EXPECT_EQ(check.Shot.has_value(), check.Problems.empty()) << c.what << " " << k;
            }
        }
        EXPECT_EQ(budget.spent, c.checked < c.maps) << c.what;
        // Holds for a spent budget too: a read that would go over the limit is not charged beyond
        // it.
        EXPECT_LE(budget.reads, TPictureBudget::kReads) << c.what;
        EXPECT_LE(budget.bytes, TPictureBudget::kBytes) << c.what;
        // A page reading a map past the budget still reads its picture.
        if (c.soundPictures && c.checked < c.maps) {
            // ReadLevelShot takes no budget, so the last map's picture can be read although its
            // check was skipped.
            EXPECT_TRUE(table->ReadLevelShot(c.maps - 1)) << c.what;
        }
    }
}

// The first field must be the whole word, in any case, with blanks around it and quotes ignored,
// so levelBriefingX does not match and the row after it is used. In a quoted field a doubled quote
// stands for one. A missing or empty second field gives nothing, and so does a name with a
// backslash, a colon or "..", because the name becomes part of an entry's path under images. The
// text holding a NUL is given its length, 3 + 1 + 15 = 19, as a plain literal would end at the
// NUL; what follows the NUL does not count as a new row.
TEST(BriefingMaterial, TakesTheSecondFieldOfTheBriefingRow) {
    const struct {
        std::string_view text;
        std::optional<std::string> material;
    } cases[] = {
        {"levelBriefing,loadscreen_mp_x", "loadscreen_mp_x"},
        {"a,b\r\nLEVELBRIEFING , shot \r\n", "shot"},
        {"\"levelBriefing\",\"with \"\"quote\"\"\",z", "with \"quote\""},
        {"levelBriefingX,a\nlevelBriefing,b", "b"},
        {"levelBriefing", std::nullopt},
        {"levelBriefing,", std::nullopt},
        {"x,levelBriefing,a", std::nullopt},
        {std::string_view("a,b\0levelBriefing,c", 19), std::nullopt},
        {"levelBriefing,..", std::nullopt},
        {"levelBriefing,a\\b", std::nullopt},
        {"levelBriefing,c:x", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(level_shots::BriefingMaterial(c.text), c.material) << c.text;
}

}  // namespace
}  // namespace zmi
