// Which entry is a map's picture: found by name in the directory the table
// walked, and read only when asked for.
#include "mapinfo/level_shots.h"
#include "support/allocations.h"
#include "support/test_support.h"
#include "zip/errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>

namespace zmi {
namespace {

using makezip::EntryPlan;
using test::ArchiveOf;
using test::TableOf;

// Builds small archives in memory, lets a table walk them and checks which entry ReadLevelShot
// gives back for a map index. The parameterised cases vary the entry names, the archive's
// extension and the level file's text. Separate tests cover indexes outside the table, what is
// decoded and when, an archive that no longer opens and the cap on remembered pictures. The last
// one hands level file text straight to BriefingMaterial.
std::string Arena(const std::string& map) {
    return "map \"" + map + "\"\n";
}

EntryPlan File(std::string name, std::string data = "picture") {
    return {.name = std::move(name), .data = std::move(data)};
}

struct PictureCase {
    const char* what;
    const char* path;  // the archive's own name, which gives its kind
    std::vector<EntryPlan> entries;
    // Compared with the archive's spelling as stored, letter case and slashes included; nullopt
    // means that ReadLevelShot must give nothing.
    std::optional<std::string> expected;  // the entry read for the first map
};

class LevelShotChoice : public testing::TestWithParam<PictureCase> {};

TEST_P(LevelShotChoice, ReadsTheEntryTheGameShows) {
    const PictureCase& c = GetParam();
    const auto table = TableOf(ArchiveOf(c.entries), c.path);
    // An empty table would let the cases that expect no picture pass for the wrong reason, so the
    // map has to be there first.
    ASSERT_GE(table->Count, 1);
    const auto shot = table->ReadLevelShot(0);
    if (!c.expected) {
        // The streamed text is evaluated only when the check fails, and then shot holds a value,
        // so the dereference is valid.
        EXPECT_FALSE(shot) << shot->Entry;
        return;
    }
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->Entry, *c.expected);
    // Looks up the planned entry to compare bytes as well as names. In the damaged jpeg case the
    // jpg holds "broken" and the tga "picture", so the text shows whose data came back.
    const auto stored = std::find_if(c.entries.begin(), c.entries.end(),
                                     [&](const EntryPlan& e) { return e.name == *c.expected; });
    ASSERT_NE(stored, c.entries.end());
    EXPECT_EQ(shot->Text(), stored->data);
}

// The cases keep bare pointers from c_str(), so these strings must outlive them; at namespace
// scope they last until the program ends.
const std::string kPk3 = "C:\\maps\\x.pk3";
const std::string kIwd = "C:\\maps\\x.iwd";

// For a .pk3 the levelshots folder is searched for .jpg, then .tga, then .dds, whatever order the
// directory has. For an .iwd the material named in maps/mp/mp_a.csv comes first, so
// images/loadscreen_custom.iwi beats images/loadscreen_mp_a.iwi; then the load screen named after
// the map; and levelshots/mp_a.jpg when neither is there.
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
        // GoogleTest accepts only letters, digits and underscores here and needs each name to be
        // unique: "another map's picture" becomes another_map_s_picture. Two descriptions
        // differing only in punctuation would collide.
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
    EXPECT_FALSE(table->ReadLevelShot(0));
    ASSERT_TRUE(table->ReadLevelShot(1));
    EXPECT_EQ(table->ReadLevelShot(1)->Text(), "b");
    // With two maps, 2 is the first index past the end and -1 the one before the start; both give
    // an empty result and no exception.
    EXPECT_FALSE(table->ReadLevelShot(2));
    EXPECT_FALSE(table->ReadLevelShot(-1));
}

TEST(LevelShots, NothingIsExtractedUntilAskedAndTheTableStaysAsBuilt) {
    const auto table =
        TableOf(ArchiveOf({File("a.arena", Arena("mp_a")), File("levelshots/mp_a.jpg")}));
    EXPECT_EQ(table->ReaderSpent().decoded, 1);
    zip::ZipReader::Stats spent;
    ASSERT_TRUE(table->ReadLevelShot(0, spent));
    EXPECT_EQ(spent.decoded, 1);
    ASSERT_TRUE(table->ReadLevelShot(0, spent));
    // The count is added to what the caller's object holds, and the second call decodes the
    // picture again instead of keeping the first result.
    EXPECT_EQ(spent.decoded, 2);
    // Reads after the build are charged to the caller's object, so the table's own figure still
    // shows the build alone.
    EXPECT_EQ(table->ReaderSpent().decoded, 1);
}

TEST(LevelShots, AnArchiveGoneSinceGivesNoPicture) {
    bool gone = false;
    TMapInfoOptions options;
    const std::string archive =
        ArchiveOf({File("a.arena", Arena("mp_a")), File("levelshots/mp_a.jpg")});
    options.opener = [&]() -> std::unique_ptr<zip::ByteSource> {
        if (gone) throw EFOpenError("x");
        return std::make_unique<zip::MemorySource>(archive);
    };
    const TMapInfo table("x.pk3", std::move(options));
    // Flipped only after the constructor has returned: the build gets the archive, and the next
    // opening throws EFOpenError, which ReadLevelShot turns into an empty result.
    gone = true;
    EXPECT_FALSE(table.ReadLevelShot(0));
}

TEST(LevelShots, AnArchiveOfPicturesAloneKeepsABoundedFew) {
    std::vector<EntryPlan> entries = {File("a.arena", Arena("mp_a"))};
    // Fifty more than the cap, all pictures of maps the table does not have, so they fill the
    // candidate list before the map's own entry is reached.
    for (std::size_t k = 0; k < TMapInfo::kPictureCandidates + 50; ++k)
        entries.push_back(File("levelshots/other_" + std::to_string(k) + ".jpg", ""));
    // The map's own comes after the cap: it is not kept, so it is not read.
    entries.push_back(File("levelshots/mp_a.jpg"));
    const std::string archive = ArchiveOf(entries);
    TMapInfoOptions options;
    options.opener = [&archive] { return std::make_unique<zip::BorrowedSource>(archive); };
    const test::HeapPeak heap;
    const TMapInfo table("x.pk3", std::move(options));
    EXPECT_LT(heap.Bytes(), std::size_t{1} << 20);
    EXPECT_EQ(table.Count, 1);
    EXPECT_EQ(table.PictureCandidates(), TMapInfo::kPictureCandidates);
    EXPECT_FALSE(table.ReadLevelShot(0));
}

TEST(BriefingMaterial, TakesTheSecondFieldOfTheBriefingRow) {
    // The row is found by its first field, in any letter case and with blanks or quotes around it;
    // a doubled quote inside quotes stands for one. A name with a backslash, a colon or just two
    // dots is refused, as is an empty or missing second field. The explicit length 19 keeps the
    // text behind the NUL in the view, and that text must not count as a row.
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
