// What mapinfo says of a whole scan: CSV rows and the names archives share.
#include "scan.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <sstream>

namespace zmi::report {
namespace {

TEST(Csv, QuotesOnlyWhatNeedsIt) {
    EXPECT_EQ(CsvField("plain text"), "plain text");
    EXPECT_EQ(CsvField(""), "");
    EXPECT_EQ(CsvField("a,b"), "\"a,b\"");
    EXPECT_EQ(CsvField("say \"hi\""), "\"say \"\"hi\"\"\"");
    // Controls as the listing shows them, so that no line is broken in two.
    EXPECT_EQ(CsvField("two\nlines"), "two\\x0Alines");
    EXPECT_EQ(CsvField("cr\r"), "cr\\x0D");
    // UTF-8 passes as it is; a byte that is no UTF-8 is \xNN.
    EXPECT_EQ(CsvField("B\xC3\xA9ta\t"), "B\xC3\xA9ta\\x09");
    EXPECT_EQ(CsvField("B\xE9ta"), "B\\xE9ta");
}

TEST(Csv, OneRowPerMap) {
    const auto table = test::TableOf(
        test::ArchiveOf(
            {{.name = "a.arena", .data = "map \"mp_a\"\nlongname \"A, \"\ngametype \"sd re\"\n"}}),
        "x,y.pk3");
    std::ostringstream out;
    WriteCsvHeader(out);
    WriteCsv(out, "x,y.pk3", *table);
    EXPECT_EQ(out.str(),
              "archive,kind,mapName,longName,dm,tdm,ctf,sd,hq,bel,re\n"
              "\"x,y.pk3\",cod1,mp_a,\"A, \",0,0,0,1,0,0,1\n");
}

TEST(EngineCompare, AsTheEngineSortsAFoldersArchives) {
    struct Case {
        std::string_view a, b;
        int sign;
    };
    for (const auto& [a, b, sign] : std::initializer_list<Case>{
             {"z_a.pk3", "zzz_a.pk3", 1},  // "_" (0x5F) sorts after the capitals
             {"Z_B.pk3", "z_a.pk3", 1},
             {"a.pk3", "A.PK3", 0},
             {"a\\b", "a/b", 0},
             {"a:b", "a/b", 0},
             {"ab.pk3", "a.pk3", 1},      // "B" after "."
             {"a\x80.pk3", "a.pk3", -1},  // signed: 0x80 before "."
             {"a\xff", "a", -1},          // and before the end of the name
             {"a", "ab", -1},
             {"[.pk3", "a.pk3", 1},  // "[" (0x5B) after "A" (0x41)
             {"0.pk3", "A.pk3", -1},
         }) {
        const int got = EngineCompare(a, b);
        EXPECT_EQ((got > 0) - (got < 0), sign) << a << " vs " << b;
        const int back = EngineCompare(b, a);
        EXPECT_EQ((back > 0) - (back < 0), -sign) << b << " vs " << a;
    }
}

TEST(ConflictWinner, FileNameSortingLastWithoutRegardToCase) {
    EXPECT_EQ(Winner({"maps/a.pk3", "maps/b.pk3"}), 1u);
    // Byte order puts "B" first; the game's order puts it last.
    EXPECT_EQ(Winner({"maps/B.pk3", "maps/a.PK3"}), 0u);
    // Folders play no part: the file name alone.
    EXPECT_EQ(Winner({"z/zz/a.pk3", "a\\b.pk3", "m/ab.pk3"}), 1u);
    // Of names equal without regard to case, the later in the scan.
    EXPECT_EQ(Winner({"x/A.pk3", "y/a.pk3"}), 1u);
    EXPECT_EQ(Winner({"only.pk3"}), 0u);
}

TEST(Conflicts, ByMapNameAndByEntryName) {
    ConflictScan scan;
    scan.Add({"d/zz.pk3", {"mp_a", "mp_b"}, {"scripts/a.arena"}});
    scan.Add({"d/a.pk3", {"mp_a"}, {"scripts/x.arena"}});
    scan.Add({"d/m.pk3", {"mp_c"}, {EntryKey("Scripts\\A.ARENA")}});
    const auto found = scan.Find();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_FALSE(found[0].byEntry);
    EXPECT_EQ(found[0].name, "mp_a");
    EXPECT_EQ(found[0].archives, (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(found[0].winner, 0u);
    EXPECT_TRUE(found[1].byEntry);
    EXPECT_EQ(found[1].name, "scripts/a.arena");
    EXPECT_EQ(found[1].archives, (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(found[1].winner, 0u);
    std::ostringstream out;
    scan.Write(out, found);
    EXPECT_EQ(out.str(),
              "map mp_a: d/zz.pk3, d/a.pk3 (the game uses d/zz.pk3)\n"
              "entry scripts/a.arena: d/zz.pk3, d/m.pk3 (the game uses d/zz.pk3)\n");
}

TEST(Conflicts, OneArchiveCarryingANameTwiceIsNone) {
    const auto table = test::TableOf(
        test::ArchiveOf(
            {{.name = "scripts/a.arena", .data = "{\nmap \"mp_a\"\n}\n{\nmap \"mp_a\"\n}\n"},
             {.name = "SCRIPTS/A.arena", .data = "map \"mp_b\"\n"}}),
        "one.pk3");
    const ArchiveNames names = NamesOf("one.pk3", *table);
    EXPECT_EQ(names.maps, (std::vector<std::string>{"mp_a", "mp_b"}));
    EXPECT_EQ(names.entries, (std::vector<std::string>{"scripts/a.arena"}));
    ConflictScan scan;
    scan.Add(names);
    EXPECT_TRUE(scan.Find().empty());
}

TEST(Rotation, EachMapOnceInOrderAndOnlyNamesTheLineCarries) {
    Rotation rotation("sd");
    for (const char* map : {"mp_b", "mp_a", "mp_b", "", "mp x", "mp\"q", "mp_c"}) rotation.Add(map);
    std::ostringstream out;
    rotation.Write(out);
    EXPECT_EQ(out.str(), "set sv_mapRotation \"gametype sd map mp_b map mp_a map mp_c\"\n");
    EXPECT_TRUE(GameTypeFlag("bel"));
    EXPECT_FALSE(GameTypeFlag("koth"));
    EXPECT_FALSE(GameTypeFlag("DM"));
}

}  // namespace
}  // namespace zmi::report
