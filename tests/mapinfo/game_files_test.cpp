// What the game needs of a described map, and the entries it cannot read.
#include "mapinfo/game_files.h"

#include "support/test_support.h"
#include "zip/format.h"
#include "zip/source.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace zmi::game_files {
namespace {

using makezip::EntryPlan;

// One list of names goes to a Directory of each game, which must pick out its own maps and pass
// over the rest.
TEST(GameFiles, MapFilesOfEachGame) {
    const std::vector<std::string> names = {
        "maps/mp/mp_a.bsp",  "MAPS\\MP\\MP_B.BSP", "maps/mp/mp_c.d3dbsp",  "maps/q3dm1.bsp",
        "maps/mp/sub/x.bsp", "maps/mp/.bsp",       "maps/mp/mp_d.bsp.txt", "xmaps/mp/mp_e.bsp",
        "maps/mp/mp_a.BSP",  "maps:mp:mp_f.bsp",
    };
    const struct {
        Game game;
        // The key is the map's name in lower case, the value the entry's name just as the archive
        // stores it.
        std::map<std::string, std::string, std::less<>> maps;
    } cases[] = {
        {Game::kCod,
         {{"mp_a", "maps/mp/mp_a.bsp"},
          {"mp_b", "MAPS\\MP\\MP_B.BSP"},
          {"mp_f", "maps:mp:mp_f.bsp"}}},
        {Game::kCod2, {{"mp_c", "maps/mp/mp_c.d3dbsp"}}},
        {Game::kQuake3, {{"q3dm1", "maps/q3dm1.bsp"}}},
    };
    for (const auto& c : cases) {
        Directory dir(c.game);
        for (const std::string& name : names) dir.Add(name);
        EXPECT_EQ(dir.MapFiles(), c.maps) << static_cast<int>(c.game);
        for (const auto& [map, stored] : c.maps) {
            ASSERT_TRUE(dir.MapFile(map));
            EXPECT_EQ(*dir.MapFile(map), stored);
        }
        // mp_e lies under xmaps alone, so no game may find it.
        EXPECT_FALSE(dir.MapFile("mp_e"));
    }
    // MapFileName builds the name in lower case whatever the case of the map; MapOfFile goes the
    // other way and takes any case.
    EXPECT_EQ(MapFileName(Game::kCod, "MP_A"), "maps/mp/mp_a.bsp");
    EXPECT_EQ(MapFileName(Game::kCod2, "mp_a"), "maps/mp/mp_a.d3dbsp");
    EXPECT_EQ(MapFileName(Game::kQuake3, "Q3DM1"), "maps/q3dm1.bsp");
    EXPECT_EQ(MapOfFile(Game::kCod, "Maps\\MP\\Mp_X.Bsp"), "mp_x");
    // This family keeps its maps directly in maps/, so a file in maps/mp/ is none of its own.
    EXPECT_EQ(MapOfFile(Game::kQuake3, "maps/mp/mp_x.bsp"), std::nullopt);
    EXPECT_EQ(EngineName("A\\b:C"), "a/b/c");
}

// For Call of Duty 2 the level file decides: if it names brief_pic, only images/brief_pic.iwi will
// do, and when that is absent there is no picture, even with images/loadscreen_mp_brief.iwi at
// hand. That load screen is used when the level file names no image or there is no level file.
TEST(GameFiles, PictureTheGameShows) {
    const std::map<std::string, std::string> texts = {
        {"maps/mp/mp_brief.csv", "levelBriefing,brief_pic\n"},
        {"maps/mp/mp_none.csv", "other,x\n"},
    };
    // Stands in for reading an entry's text. It looks the name up exactly, so PictureOf must pass
    // the stored name unchanged; a name without a text gives nothing.
    const Directory::TextReader read = [&texts](const std::string& stored) {
        const auto found = texts.find(stored);
        return found == texts.end() ? std::nullopt : std::optional(found->second);
    };
    const struct {
        const char* what;
        Game game;
        std::vector<std::string> names;
        const char* map;
        // The picture's stored name, or nothing where the game shows none.
        std::optional<std::string> picture;
    } cases[] = {
        {"jpg before tga before dds",
         Game::kCod,
         {"levelshots/mp_a.dds", "levelshots/mp_a.tga", "LevelShots/MP_A.jpg"},
         "mp_a",
         "LevelShots/MP_A.jpg"},
        {"a dds alone", Game::kCod, {"levelshots\\mp_a.dds"}, "MP_A", "levelshots\\mp_a.dds"},
        {"the first of names alike",
         Game::kCod,
         {"levelshots/mp_a.jpg", "LEVELSHOTS/MP_A.JPG"},
         "mp_a",
         "levelshots/mp_a.jpg"},
        {"none of another map, nor in a sub-folder",
         Game::kCod,
         {"levelshots/mp_b.jpg", "levelshots/x/mp_a.jpg"},
         "mp_a",
         std::nullopt},
        {"Call of Duty shows no load screen",
         Game::kCod,
         {"images/loadscreen_mp_a.iwi"},
         "mp_a",
         std::nullopt},
        {"the Quake III family: tga before jpg",
         Game::kQuake3,
         {"levelshots/q3dm1.jpg", "levelshots/q3dm1.tga", "levelshots/q3dm1.dds"},
         "q3dm1",
         "levelshots/q3dm1.tga"},
        {"the Quake III family shows no dds",
         Game::kQuake3,
         {"levelshots/q3dm1.dds"},
         "q3dm1",
         std::nullopt},
        {"Call of Duty 2: the level file's image",
         Game::kCod2,
         {"maps/mp/mp_brief.csv", "images/brief_pic.iwi", "images/loadscreen_mp_brief.iwi"},
         "mp_brief",
         "images/brief_pic.iwi"},
        {"Call of Duty 2: the image the level file names, or none",
         Game::kCod2,
         {"maps/mp/mp_brief.csv", "images/loadscreen_mp_brief.iwi"},
         "mp_brief",
         std::nullopt},
        {"Call of Duty 2: a level file that names none",
         Game::kCod2,
         {"maps/mp/mp_none.csv", "images/loadscreen_mp_none.iwi"},
         "mp_none",
         "images/loadscreen_mp_none.iwi"},
        {"Call of Duty 2: no level file",
         Game::kCod2,
         {"Images/LoadScreen_MP_X.IWI", "levelshots/mp_x.jpg"},
         "mp_x",
         "Images/LoadScreen_MP_X.IWI"},
        {"no map name", Game::kCod, {"levelshots/.jpg"}, "", std::nullopt},
    };
    for (const auto& c : cases) {
        Directory dir(c.game);
        for (const std::string& name : c.names) dir.Add(name);
        EXPECT_EQ(dir.PictureOf(c.map, read), c.picture) << c.what;
    }
    // The level file is found in any case and returned under its stored name, which a reader needs
    // to find the entry again.
    Directory cod2(Game::kCod2);
    cod2.Add("maps/mp/MP_Brief.CSV");
    ASSERT_TRUE(cod2.LevelFile("mp_brief"));
    EXPECT_EQ(*cod2.LevelFile("mp_brief"), "maps/mp/MP_Brief.CSV");
    EXPECT_FALSE(cod2.LevelFile("mp_other"));
}

// An archive's bytes with those of its first local header changed.
std::string Patched(std::string archive, std::size_t at, std::string_view bytes) {
    // As many bytes go as come in, so the archive keeps its length and the offsets in its central
    // directory still point to the right places.
    archive.replace(at, bytes.size(), bytes);
    return archive;
}

// The check has two stages: what the central directory tells by itself, and what shows only when
// the entry's local header is read and compared with it.
TEST(GameFiles, EntriesTheGameCannotRead) {
    const std::string one = "maps/mp/a.bsp";
    // An archive of one entry; without arguments it is deflated and has no flags, which the game
    // can read.
    const auto Plain = [&](std::uint16_t method = makezip::kDeflated, std::uint16_t flags = 0) {
        EntryPlan e{.name = one, .data = "content", .method = method, .flags = flags};
        // The other methods get fixed bytes in place of packed content, since the method's number
        // alone decides here.
        if (method != makezip::kStored && method != makezip::kDeflated) e.raw = "raw bytes";
        return test::ArchiveOf({e});
    };
    // The two zero bytes need their length given, or the string would be empty and change nothing.
    // They make the local method stored while the directory says deflated. The "M" turns maps/
    // into Maps/, so a local name that differs in case alone already counts as another name.
    const struct {
        const char* what;
        std::string archive;
        // Nothing here means that the directory shows no obstacle; the local header may still hold
        // one.
        std::optional<Unreadable> fromDirectory;
        std::optional<Unreadable> byGame;
    } cases[] = {
        {"stored", Plain(makezip::kStored), std::nullopt, std::nullopt},
        {"deflated", Plain(), std::nullopt, std::nullopt},
        {"imploded", Plain(6), Unreadable::kMethod, Unreadable::kMethod},
        {"shrunk", Plain(1), Unreadable::kMethod, Unreadable::kMethod},
        {"encrypted", Plain(makezip::kDeflated, 1), Unreadable::kEncrypted, Unreadable::kEncrypted},
        // The local header's method at byte 8, its name at 30.
        {"a local method of its own", Patched(Plain(), 8, std::string("\0\0", 2)), std::nullopt,
         Unreadable::kLocalMethodDiffers},
        {"a local name of its own", Patched(Plain(), 30, "M"), std::nullopt,
         Unreadable::kLocalNameDiffers},
        {"no local header", Patched(Plain(), 0, "PK\x05\x06"), std::nullopt,
         Unreadable::kNoLocalHeader},
    };
    for (const auto& c : cases) {
        // Counts how often the archive is opened, which shows whether a check went back to the
        // file.
        int opened = 0;
        zip::ZipReader reader;
        reader.SetOpener([&c, &opened] {
            ++opened;
            return std::make_unique<zip::MemorySource>(c.archive);
        });
        reader.ReadZip();
        ASSERT_EQ(reader.Count(), 1) << c.what;
        const auto& e = reader.EntryAt(0);
        EXPECT_EQ(UnreadableFromDirectory(e), c.fromDirectory) << c.what;
        // ReadZip accounts for the one opening. This must stand before UnreadableByGame, which
        // needs the local header and so may open the archive again.
        EXPECT_EQ(opened, 1) << c.what << ": the directory alone tells";
        EXPECT_EQ(UnreadableByGame(reader, e), c.byGame) << c.what;
        // An entry the game can read has no reason to report, and c.byGame must not be
        // dereferenced.
        if (!c.byGame) continue;
        const auto finding = UnreadableFinding(e, *c.byGame, "a");
        EXPECT_EQ(finding.entry, one);
        EXPECT_EQ(finding.map, "a");
        EXPECT_EQ(check::ProblemName(finding.problem), "unreadable-by-game");
        EXPECT_TRUE(finding.message.starts_with("the game cannot read it: ")) << finding.message;
    }
}

// The local header's own name, method and flags must come back as they were written, for a stored
// and a deflated entry, the second one not at the start of the archive.
TEST(GameFiles, LocalHeaderAsRecorded) {
    const std::string archive = test::ArchiveOf(
        {{.name = "a.arena", .data = "x", .method = makezip::kStored},
         {.name = "scripts/b.arena", .data = "yy", .method = makezip::kDeflated, .flags = 8}});
    zip::ZipReader reader;
    reader.SetOpener([archive] { return std::make_unique<zip::MemorySource>(archive); });
    reader.ReadZip();
    ASSERT_EQ(reader.Count(), 2);
    const auto a = reader.ReadLocalHeader(reader.EntryAt(0));
    const auto b = reader.ReadLocalHeader(reader.EntryAt(1));
    // Both results are optional, and the lines below dereference them.
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->storedName, "a.arena");
    EXPECT_EQ(a->method, zip::format::kStored);
    EXPECT_EQ(b->storedName, "scripts/b.arena");
    EXPECT_EQ(b->method, zip::format::kDeflated);
    EXPECT_EQ(b->flags, 8);
    // A name cut by the file's end.
    const std::string cut = archive.substr(0, 32);
    zip::ZipReader cutReader;
    cutReader.SetOpener([cut] { return std::make_unique<zip::MemorySource>(cut); });
    // The cut bytes hold no directory, so cutReader does not call ReadZip and takes the entry,
    // with its place in the file, from the first reader. A name that cannot be read in full must
    // give no header, not a shortened name.
    EXPECT_FALSE(cutReader.ReadLocalHeader(reader.EntryAt(0)));
}

}  // namespace
}  // namespace zmi::game_files
