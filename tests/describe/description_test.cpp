// An archive as the desktops' tabs draw it: worded in the session's
// language, its texts in UTF-8, its level shots made within the pictures'
// budget, and a failure to read it told, never thrown.
#include "describe/description.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace zmi::describe {
namespace {

using makezip::EntryPlan;
using test::ArchiveOf;
using test::Tga;

std::vector<bool> Ticks(const Map& map) {
    std::vector<bool> ticks;
    for (const GameTypeRow& row : map.types) ticks.push_back(row.supported);
    return ticks;
}

TEST(Description, ShowsWhatThePageShowsInTheSessionsLanguage) {
    const test::TempDir dir;
    const std::string path = dir.Write(
        "maps.iwd",
        ArchiveOf({
            {.name = "mp/a.arena",
             .data = "{ map \"mp_A\" longname \"^1Caf\xE9\" gametype \"dm tdm sd bel\" }"},
            {.name = "mp/b.arena", .data = "{ map \"mp_b\" gametype \"ctf\" }"},
            {.name = "levelshots/mp_a.tga", .data = Tga(64, 64, 0xFFFF0000, 0xFFFF0000)},
        }));
    const Description d =
        Describe({.path = path, .shotBox = {40, 40}}, lang::Catalogue::ForLocale("de_DE.UTF-8"));
    ASSERT_TRUE(d.read) << d.message;
    EXPECT_TRUE(d.isCod2);
    EXPECT_EQ(d.kind, "Archiv für Call of Duty 2");
    EXPECT_EQ(d.count, "Enthält 2 Karten");
    EXPECT_EQ(d.countLine, d.count);
    EXPECT_EQ(d.captions.copy, "&Kopieren");
    ASSERT_EQ(d.maps.size(), 2u);
    // Windows-1252's é, as UTF-8; a map without a display name listed by its in-game name.
    EXPECT_EQ(d.maps[0].name, "Caf\u00e9");
    EXPECT_EQ(d.maps[0].inGameName, "mp_a");
    EXPECT_EQ(d.maps[1].name, "mp_b");
    EXPECT_EQ(d.maps[1].displayName, "");
    // Five rows for Call of Duty 2, which has no Behind Enemy Lines.
    EXPECT_EQ(Ticks(d.maps[0]), (std::vector<bool>{true, true, false, true, false}));
    EXPECT_EQ(d.maps[0].types[1].caption, "Team-Deathmatch");
    ASSERT_TRUE(d.maps[0].levelShot);
    EXPECT_EQ(d.maps[0].levelShot->width, 40);
    EXPECT_EQ(d.maps[0].levelShot->height, 30);
    EXPECT_EQ(d.maps[0].levelShot->pixels[0], 0xFFFF0000u);
    EXPECT_FALSE(d.maps[1].levelShot);
}

TEST(Description, CountsWhatCouldNotBeReadAndAsksNoPicturesUnlessTold) {
    const test::TempDir dir;
    const std::string path = dir.Write(
        "maps.pk3", ArchiveOf({
                        {.name = "a.arena", .data = "{ map \"mp_a\" gametype \"dm\" }"},
                        {.name = "b.arena", .data = "{ map \"mp_b\" }", .crc = 1},
                        {.name = "levelshots/mp_a.tga", .data = Tga(8, 8, 0xFF0000FF, 0xFF0000FF)},
                    }));
    const Description d = Describe({.path = path}, lang::Catalogue::ForLocale("en"));
    ASSERT_TRUE(d.read) << d.message;
    EXPECT_EQ(d.kind, "Call of Duty / United Offensive Archive");
    EXPECT_EQ(d.count, "Contains 1 map");
    EXPECT_EQ(d.countLine, "Contains 1 map; 1 description could not be read");
    ASSERT_EQ(d.maps.size(), 1u);
    EXPECT_EQ(Ticks(d.maps[0]),
              (std::vector<bool>{true, false, false, false, false, false, false}));
    EXPECT_FALSE(d.maps[0].levelShot);
}

TEST(Description, TellsTheReadersMessageInsteadOfThrowing) {
    const test::TempDir dir;
    // An end record whose directory lies where the file holds something else.
    const std::string whole = ArchiveOf({{.name = "a.arena", .data = "{ map \"mp_a\" }"}});
    const std::string cut = std::string(whole.size() - 22, 'x') + whole.substr(whole.size() - 22);
    for (const std::string& path :
         {dir.Write("cut.pk3", cut), (dir.path() / "missing.pk3").string()}) {
        const Description d = Describe({.path = path}, lang::Catalogue::ForLocale("fr_FR"));
        EXPECT_FALSE(d.read) << path;
        EXPECT_FALSE(d.message.empty()) << path;
        EXPECT_TRUE(d.maps.empty());
        EXPECT_EQ(d.captions.title, "MapInfo");
    }
}

}  // namespace
}  // namespace zmi::describe
