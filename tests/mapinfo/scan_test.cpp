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
    // The archive's checksum last, as JSON has it.
    ASSERT_TRUE(table->Checksum());
    EXPECT_EQ(out.str(),
              "archive,kind,mapName,longName,dm,tdm,ctf,sd,hq,bel,re,checksum\n"
              "\"x,y.pk3\",cod1,mp_a,\"A, \",0,0,0,1,0,0,1," +
                  std::to_string(*table->Checksum()) + "\n");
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

TEST(FolderModel, TheArchiveSortingLastInItsOwnFolderWins) {
    using Kind = FolderModel::Kind;
    struct Case {
        std::vector<std::pair<std::string_view, std::string_view>> archives;  // folder, file name
        FolderModel::Archive winner;
        std::vector<FolderModel::Archive> searched;  // the winner's folder, first to last
    };
    for (const auto& [archives, winner, searched] : std::initializer_list<Case>{
             // "_" sorts after every letter: the engine searches Z_B.pk3 first.
             {{{"d", "zzz_a.pk3"}, {"d", "z_a.pk3"}, {"d", "Z_B.pk3"}}, 2, {2, 1, 0}},
             // Byte order puts "B" first; the engine's puts it last.
             {{{"d", "B.pk3"}, {"d", "a.PK3"}}, 0, {0, 1}},
             {{{"d", "a\xE9.pk3"}, {"d", "a.pk3"}}, 1, {1, 0}},
             // Names alike to the engine: the later in the scan is taken as loaded later.
             {{{"d", "A.pk3"}, {"d", "a.pk3"}}, 1, {1, 0}},
             // Another folder's archive is never loaded with these, whatever its name.
             {{{"d", "a.pk3"}, {"mod", "zzz.pk3"}, {"d", "b.pk3"}}, 2, {2, 0}},
             {{{"d", "only.pk3"}}, 0, {0}},
         }) {
        FolderModel model;
        for (const auto& [folder, name] : archives) {
            const auto a = model.Add(name, folder);
            model.Carry(a, "scripts/x.arena", Kind::Description);
        }
        EXPECT_EQ(model.Winner(0, "scripts/x.arena"), winner) << archives[0].second;
        EXPECT_EQ(model.Winner(0, "scripts/y.arena"), std::nullopt);
        EXPECT_EQ(model.SearchOrder(model.FolderOf(0)), searched) << archives[0].second;
    }
}

TEST(FolderModel, SharedEntriesOfOneFolderWithTheirWinner) {
    using Kind = FolderModel::Kind;
    FolderModel model;
    const auto base = model.Add("pak0.pk3", "base");
    const auto patch = model.Add("zz_patch.pk3", "base");
    const auto mod = model.Add("zzz_mod.pk3", "mod");
    model.Carry(base, "scripts/x.arena", Kind::Description);
    model.Carry(base, "levelshots/mp_x.jpg", Kind::Picture);
    model.Carry(base, "levelshots/mp_x.jpg", Kind::Picture);  // twice in one archive: once
    model.Carry(patch, "scripts/x.arena", Kind::Description);
    model.Carry(mod, "scripts/x.arena", Kind::Description);
    model.Carry(mod, "levelshots/mp_x.jpg", Kind::Picture);
    const auto shared = model.SharedEntries();
    ASSERT_EQ(shared.size(), 1u);
    EXPECT_EQ(shared[0].key, "scripts/x.arena");
    EXPECT_EQ(shared[0].kind, Kind::Description);
    EXPECT_EQ(shared[0].archives, (std::vector<FolderModel::Archive>{base, patch}));
    EXPECT_EQ(shared[0].winner, patch);
    EXPECT_FALSE(model.Wins(base, "scripts/x.arena"));
    EXPECT_TRUE(model.Wins(mod, "scripts/x.arena"));
    EXPECT_EQ(model.Winner(patch, "levelshots/mp_x.jpg"), base);
    EXPECT_EQ(model.Winner(mod, "levelshots/mp_x.jpg"), mod);
}

TEST(Conflicts, ByMapNameAndByEntryName) {
    ConflictScan scan;
    scan.Add({"d/zz.pk3", {"mp_a", "mp_b"}, {"scripts/a.arena"}, {}}, "d", "zz.pk3");
    scan.Add({"d/a.pk3", {"mp_a"}, {"scripts/x.arena"}, {}}, "d", "a.pk3");
    scan.Add({"d/m.pk3", {"mp_c"}, {EntryKey("Scripts\\A.ARENA")}, {}}, "d", "m.pk3");
    // A description of comments only hides its namesakes all the same.
    scan.Add({"d/z_null.pk3", {}, {"scripts/x.arena"}, {"levelshots/mp_a.jpg"}}, "d", "z_null.pk3");
    scan.Add({"d/a_shot.pk3", {}, {}, {"levelshots/mp_a.jpg"}}, "d", "a_shot.pk3");
    // Another folder's archives are never loaded with these.
    scan.Add({"mod/zzz.pk3", {"mp_a"}, {"scripts/a.arena"}, {}}, "mod", "zzz.pk3");
    const auto found = scan.Find();
    ASSERT_EQ(found.size(), 3u);
    EXPECT_FALSE(found[0].byEntry);
    EXPECT_EQ(found[0].name, "mp_a");
    EXPECT_EQ(found[0].archives, (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(found[0].winner, 0u);
    EXPECT_TRUE(found[1].byEntry);
    EXPECT_EQ(found[1].name, "scripts/a.arena");
    EXPECT_EQ(found[1].archives, (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(found[1].winner, 0u);
    EXPECT_EQ(found[2].name, "scripts/x.arena");
    EXPECT_EQ(found[2].winner, 3u);
    std::ostringstream out;
    scan.Write(out, found);
    EXPECT_EQ(out.str(),
              "map mp_a: d/zz.pk3, d/a.pk3 (the game uses d/zz.pk3)\n"
              "entry scripts/a.arena: d/zz.pk3, d/m.pk3 (the game uses d/zz.pk3)\n"
              "entry scripts/x.arena: d/a.pk3, d/z_null.pk3 (the game uses d/z_null.pk3)\n");
}

TEST(Conflicts, EveryDescriptionEvenOfNoMap) {
    const auto table = test::TableOf(
        test::ArchiveOf({{.name = "scripts/x.arena", .data = "// File Nulled for your Safety\n"},
                         {.name = "levelshots/mp_x.jpg", .data = "not read"}}),
        "patch.pk3");
    const ArchiveNames names = NamesOf("patch.pk3", *table);
    EXPECT_TRUE(names.maps.empty());
    EXPECT_EQ(names.entries, (std::vector<std::string>{"scripts/x.arena"}));
    EXPECT_EQ(table->PictureEntries(), (std::vector<std::string>{"levelshots/mp_x.jpg"}));
}

// The Quake III family's list of stock maps hides its namesakes as any
// description does, and is no picture.
TEST(Conflicts, ArenasTxtIsADescription) {
    const auto a = test::TableOf(
        test::ArchiveOf({{.name = "scripts/x.arena", .data = "{ map \"oa_x\" }\n"},
                         {.name = "scripts/arenas.txt", .data = "{ map \"q3dm1\" }\n"},
                         {.name = "levelshots/q3dm1.jpg", .data = "not read"}}),
        "a.pk3");
    const auto b = test::TableOf(
        test::ArchiveOf({{.name = "SCRIPTS/ARENAS.TXT", .data = "{ map \"q3dm2\" }\n"}}), "b.pk3");
    const ArchiveNames names = NamesOf("d/a.pk3", *a);
    EXPECT_EQ(names.entries, (std::vector<std::string>{"scripts/arenas.txt", "scripts/x.arena"}));
    EXPECT_EQ(a->PictureEntries(), (std::vector<std::string>{"levelshots/q3dm1.jpg"}));
    ConflictScan scan;
    scan.Add(names, "d", "a.pk3");
    scan.Add(NamesOf("d/b.pk3", *b), "d", "b.pk3");
    const auto found = scan.Find();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0].byEntry);
    EXPECT_EQ(found[0].name, "scripts/arenas.txt");
    EXPECT_EQ(found[0].winner, 1u);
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
    scan.Add(names, ".", "one.pk3");
    EXPECT_TRUE(scan.Find().empty());
}

TEST(Rotation, EachMapOnceInOrderAndOnlyNamesTheLineCarries) {
    Rotation rotation("sd");
    // The second mp_b is dropped. The empty name and those with a blank or a quote are left out,
    // since the line parts its names by blanks inside one quoted string.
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
