// Archives of the Quake III family (OpenArena, Quake III Arena): the stock
// maps' scripts/arenas.txt, read before the .arena entries, and the "type"
// key, whose words the table keeps as written.
#include "mapinfo/arena_parser.h"
#include "mapinfo/game_types.h"
#include "report.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace zmi {
namespace {

using makezip::EntryPlan;
using test::ArchiveOf;
using test::TableOf;
using Words = std::vector<std::string>;

// The two vectors run in parallel: types[k] holds the words of the map in records[k], and a map
// without a type still has its own empty entry.
struct Parsed {
    std::vector<TMapInfoRecord> records;
    std::vector<Words> types;
};

// Feeds all pieces to one parser, so a key, a quoted value or a block cut at a piece's end has to
// be carried over into the next Consume. The records come from Finish first, the words from
// TakeTypes after it.
Parsed Parse(const std::vector<std::string_view>& pieces) {
    ArenaParser parser(TMapInfo::kSlots);
    for (const std::string_view piece : pieces)
        parser.Consume({reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()});
    Parsed parsed{parser.Finish(), {}};
    parsed.types = parser.TakeTypes();
    return parsed;
}

TEST(ArenaParserTypes, TypeIsGametypeAndTheWordsStayAsWritten) {
    // Only the three flags held here are compared. The "dm  tdm\tsd" case checks sd as a word, not
    // as a flag.
    struct Map {
        std::string map;
        bool dm, tdm, ctf;
        Words types;
    };
    // The texts are std::string, so the views cut from them in the loop below stay valid as long
    // as the table does.
    const struct {
        const char* what;
        std::string text;
        std::vector<Map> maps;
    } cases[] = {
        {"the Quake III family's words, none of the seven",
         "{ map \"q3dm1\" type \"single ffa tourney\" }",
         {{"q3dm1", false, false, false, {"single", "ffa", "tourney"}}}},
        {"a code among them sets its flag",
         "{ map \"q3ctf1\" type \"ctf team\" }",
         {{"q3ctf1", false, false, true, {"ctf", "team"}}}},
        {"the key in any case, the words in their own",
         "{ map \"a\" TyPe \"Team CTF\" }",
         {{"a", false, false, true, {"Team", "CTF"}}}},
        {"Call of Duty's gametype keeps its words too",
         "{ map \"mp_a\" gametype \"dm  tdm\tsd\" }",
         {{"mp_a", true, true, false, {"dm", "tdm", "sd"}}}},
        {"a later value replaces the earlier, whichever key",
         "{ map \"a\" gametype \"dm\" type \"ffa\" }\n{ map \"b\" type \"ffa\" gametype \"tdm\" }",
         {{"a", false, false, false, {"ffa"}}, {"b", false, true, false, {"tdm"}}}},
        {"none, an empty value and a key without a value",
         "{ map \"a\" }\n{ map \"b\" type \"\" }\n{ map \"c\" type }",
         {{"a", false, false, false, {}},
          {"b", false, false, false, {}},
          {"c", false, false, false, {}}}},
        {"neither types nor a word holding type is the key",
         "{ map \"a\" types \"ffa\" subtype \"ctf\" }",
         {{"a", false, false, false, {}}}},
        {"each block its own",
         "// Quake III style\n{\nmap \"q3dm0\"\nbots \"xaero\"\nfraglimit 10\n"
         "type \"single ffa\"\n}\n{\nmap \"q3tourney1\"\ntype \"tourney\"\n}\n",
         {{"q3dm0", false, false, false, {"single", "ffa"}},
          {"q3tourney1", false, false, false, {"tourney"}}}},
    };
    for (const auto& c : cases) {
        const std::string_view text = c.text;
        // Whole, and split at every place, as the decoder hands the text over.
        for (std::size_t at = 0; at <= text.size(); ++at) {
            // A text of n bytes is parsed n + 1 times. At 0 the first piece is empty and at n the
            // second one is, so the whole text and an empty piece on either side are covered too.
            // substr(n) is still allowed and gives an empty view, while a start beyond n would
            // throw.
            const Parsed parsed = Parse({text.substr(0, at), text.substr(at)});
            // Both sizes are asserted before the loop indexes the vectors. A mismatch ends the
            // whole test, so the cases after it do not run.
            ASSERT_EQ(parsed.records.size(), c.maps.size()) << c.what;
            ASSERT_EQ(parsed.types.size(), c.maps.size()) << c.what;
            for (std::size_t k = 0; k < c.maps.size(); ++k) {
                const TMapInfoRecord& r = parsed.records[k];
                EXPECT_EQ(r.MapName, c.maps[k].map) << c.what;
                EXPECT_EQ(r.DM, c.maps[k].dm) << c.what << ", map " << k;
                EXPECT_EQ(r.TDM, c.maps[k].tdm) << c.what << ", map " << k;
                EXPECT_EQ(r.CTF, c.maps[k].ctf) << c.what << ", map " << k;
                // The words are compared with their case kept, although the flags ignore it: "Team
                // CTF" sets CTF and still gives "Team" and "CTF".
                EXPECT_EQ(parsed.types[k], c.maps[k].types)
                    << c.what << ", map " << k << ", split at " << at;
            }
        }
    }
}

// Gives the names in the table's own order, unsorted, because the tests below check the order in
// which the entries were read.
std::vector<std::string> MapNames(const TMapInfo& table) {
    std::vector<std::string> names;
    for (int i = 0; i < table.Count; ++i) names.push_back(table.Maps[i].MapName);
    return names;
}

TEST(MapInfoArenasTxt, ReadFirstUnderThatNameAlone) {
    const std::string list = "{ map \"q3dm1\" type \"ffa\" }\n{ map \"q3dm2\" type \"ffa\" }\n";
    // Letter case and the kind of slash do not matter, but the path must be the whole name: a
    // folder before or between, a prefix, a suffix or a trailing slash makes it another entry.
    const struct {
        const char* name;
        bool read;
    } cases[] = {
        {"scripts/arenas.txt", true},       {"SCRIPTS/Arenas.TXT", true},
        {"scripts\\arenas.txt", true},      {"arenas.txt", false},
        {"maps/scripts/arenas.txt", false}, {"scripts/sub/arenas.txt", false},
        {"scripts/arenas.txt.bak", false},  {"scripts/xarenas.txt", false},
        {"scripts/other.txt", false},       {"scripts/arenas.txt/", false},
    };
    for (const auto& c : cases) {
        // The .arena entry comes first in the archive, the list is read first all the same.
        const auto table = TableOf(
            ArchiveOf({{.name = "scripts/extra.arena", .data = "{ map \"oa_extra\" type \"ctf\" }"},
                       {.name = c.name, .data = list}}),
            "pak0.pk3");
        const std::vector<std::string> want =
            c.read ? std::vector<std::string>{"q3dm1", "q3dm2", "oa_extra"}
                   : std::vector<std::string>{"oa_extra"};
        ASSERT_EQ(MapNames(*table), want) << c.name;
        if (c.read) {
            // The index is that of a map, not of an entry: maps 0 and 1 come from the list and map
            // 2 from the .arena entry. The name is expected in the archive's own spelling, as in
            // "SCRIPTS/Arenas.TXT".
            EXPECT_EQ(table->DescriptionEntry(0), c.name);
            EXPECT_EQ(table->DescriptionEntry(2), "scripts/extra.arena");
        }
    }
}

// A base archive as the Quake III family ships one: its stock maps in
// scripts/arenas.txt, written the games' way (comments, bare numbers,
// bots), beside their bsp files, level shots and textures.
TEST(MapInfoArenasTxt, ABaseArchiveListsEveryMapOfItsList) {
    std::string list = "// the stock maps\n";
    std::vector<EntryPlan> entries;
    std::vector<std::string> names;
    for (int i = 0; i < 41; ++i) {
        // True for 0, 8, 16, 24, 32 and 40, so both kinds of map alternate through the list,
        // starting with oactf0 and oa_dm1.
        const bool ctf = i % 8 == 0;
        const std::string map = (ctf ? "oactf" : "oa_dm") + std::to_string(i);
        names.push_back(map);
        list += "{\nmap \"" + map + "\"\nbots \"sarge grism\"\nlongname \"^1Map ^7" +
                std::to_string(i) + "\"\nfraglimit 15\ntype \"" +
                (ctf ? "ctf oneflag" : "ffa tourney team") + "\"\n}\n\n";
        entries.push_back({.name = "maps/" + map + ".bsp", .data = "IBSP"});
        entries.push_back({.name = "levelshots/" + map + ".jpg", .data = "not a picture"});
        entries.push_back({.name = "textures/base/" + map + ".tga", .data = "texture"});
    }
    // The list follows the 123 entries of the maps, so it has to be found wherever it stands in
    // the archive.
    entries.push_back({.name = "scripts/arenas.txt", .data = list});
    entries.push_back({.name = "scripts/shaderlist.txt", .data = "base\n"});
    const auto table = TableOf(ArchiveOf(entries), "baseoa/pak0.pk3");
    ASSERT_EQ(table->Count, 41);
    // The list's order is kept. Sorted by name, every oa_dm map would come before oactf0, as "_"
    // is less than "c".
    EXPECT_EQ(MapNames(*table), names);
    EXPECT_FALSE(table->IsCod2);
    // The name was written "^1Map ^70": a colour code is the caret and one character, so the 0
    // after ^7 stays.
    EXPECT_EQ(table->Maps[0].LongName, "Map 0");
    EXPECT_EQ(table->Types[0], (Words{"ctf", "oneflag"}));
    EXPECT_TRUE(table->Maps[0].CTF);
    EXPECT_EQ(table->Types[1], (Words{"ffa", "tourney", "team"}));
    // "team" is not the code tdm, so "ffa tourney team" names no code at all.
    EXPECT_FALSE(NamesAnyCode(table->Maps[1]));

    // The listing shows the words where none of the seven codes is named.
    std::ostringstream out;
    // WriteText gets a table built anew, so the one checked above stays usable. The last member is
    // the error text, empty here.
    report::WriteText(out, {"pak0.pk3", TableOf(ArchiveOf(entries), "pak0.pk3"), {}});
    const std::string text = out.str();
    EXPECT_NE(text.find("Contains 41 maps\n"), std::string::npos) << text;
    // Once a code is named, the listing prints the codes' titles only, so "oneflag" is left out.
    EXPECT_NE(text.find("  Map 0\toactf0\tCapture The Flag\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  Map 1\toa_dm1\tffa, tourney, team\n"), std::string::npos) << text;
}

TEST(MapInfoArenasTxt, CallOfDutyArchivesReadAsBefore) {
    // No arenas.txt: the .arena entries alone, their flags, and their words.
    const auto table = TableOf(
        ArchiveOf({{.name = "scripts/mp_a.arena", .data = "map \"mp_a\"\ngametype \"dm sd war\"\n"},
                   {.name = "scripts/mp_b.arena", .data = "map \"mp_b\"\ngametype \"war\"\n"}}),
        "maps.pk3");
    ASSERT_EQ(table->Count, 2);
    // Members not named here keep their defaults. "war" sets no flag and survives only among the
    // words.
    EXPECT_EQ(table->Maps[0], (TMapInfoRecord{.MapName = "mp_a", .DM = true, .SD = true}));
    EXPECT_EQ(table->Types[0], (Words{"dm", "sd", "war"}));
    std::ostringstream out;
    report::WriteText(out, {"maps.pk3",
                            TableOf(ArchiveOf({{.name = "a.arena",
                                                .data = "map \"mp_a\"\ngametype "
                                                        "\"dm sd war\"\n"}}),
                                    "maps.pk3"),
                            {}});
    // The map has no long name, so its line starts with two spaces and a tab. "war" is missing
    // because dm and sd are codes.
    EXPECT_EQ(out.str(),
              "maps.pk3: Call of Duty / United Offensive Archive\nContains 1 map\n"
              "  \tmp_a\tDeathmatch, Search And Destroy\n");
}

}  // namespace
}  // namespace zmi
