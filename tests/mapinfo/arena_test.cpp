// What one map description turns into.
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace zmi {
namespace {

using test::ArchiveOf;
using test::TableOf;

// Wraps one text as the only entry of an archive and hands back the first slot as a copy, so the
// table may die here. The count is checked with EXPECT because gtest's ASSERT macros need a
// function returning void; a wrong count is reported and the first slot is still compared. Texts
// that give no record have a test of their own further down.
TMapInfoRecord ParseOne(const std::string& text) {
    const auto table = TableOf(ArchiveOf({{.name = "x.arena", .data = text}}));
    EXPECT_EQ(table->Count, 1);
    return table->Maps[0];
}

struct Flags {
    // The order is that of the flags in Record's initializer, and the cases fill it by position:
    // {1, 1, 0, 1, 0, 0, 1} is dm, tdm, sd and re. Moving a member silently changes what each
    // expected row means.
    bool dm, tdm, ctf, sd, hq, bel, re;
};

TMapInfoRecord Record(std::string longName, std::string mapName, Flags f = {}) {
    // Filled by position, long name first and map name second, the reverse of how most case texts
    // write them. Both are strings, so swapped arguments still compile. Leaving out the flags
    // gives a record with none set.
    return {std::move(longName), std::move(mapName), f.dm, f.tdm, f.ctf, f.sd, f.hq, f.bel, f.re};
}

struct ParseCase {
    const char* what;
    std::string text;
    TMapInfoRecord expected;
};

class ParseArena : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseArena, GivesRecord) {
    const ParseCase& c = GetParam();
    EXPECT_EQ(ParseOne(c.text), c.expected) << c.what;
}

// Each text here gives exactly one record. Key words and game type codes match in any case; the
// map name comes out in lower case, while the long name keeps its case and loses its colour codes.
// A later line for a key replaces the earlier one whole, so "ctf hq bel" followed by "sd" leaves
// sd alone. Codes are split at blanks and control characters: "Dm\tkoth sabre CTF\x01hq" sets dm,
// ctf and hq. Texts holding a NUL need their length spelled out, or the string would stop at it
// and the second map would never reach the parser.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParseArena,
    testing::Values(
        ParseCase{"typical",
                  "map \"mp_harbor\"\nlongname \"^3Old ^7Harbor\"\ngametype \"dm tdm sd re\"\n",
                  Record("Old Harbor", "mp_harbor", {1, 1, 0, 1, 0, 0, 1})},
        ParseCase{"capitals in key and value", "MAP \"MP_Harbor\"", Record("", "mp_harbor")},
        ParseCase{"a second quoted text is a key of its own", "map \"mp_harbor\" \"other\"",
                  Record("", "mp_harbor")},
        ParseCase{"one quote only: the value ends with the line", "map \"mp_harbor\nlongname \"H",
                  Record("H", "mp_harbor")},
        ParseCase{"empty quotes", "map \"\"", Record("", "")},
        ParseCase{"free text mentioning a map leaves it", "map \"a\"\nno map here",
                  Record("", "a")},
        ParseCase{"a long name holding Map is no map name", "map \"mp_h\"\nlongname \"Harbor Map\"",
                  Record("Harbor Map", "mp_h")},
        ParseCase{"a commented key is none", "map \"mp_new\"\n// map \"mp_old\"\n/* map \"x\" */",
                  Record("", "mp_new")},
        ParseCase{"another key's value holding a key word", "map \"mp_a\"\nbots \"mapper\"",
                  Record("", "mp_a")},
        ParseCase{"map line after longname wins", "longname \"^1Big ^7Map\"\nmap \"mp_big\"",
                  Record("Big Map", "mp_big")},
        ParseCase{"spaces kept", "longname \"  Spaced  \"", Record("  Spaced  ", "")},
        ParseCase{"codes are whole words: tdm alone", "gametype \"TDM\"",
                  Record("", "", {0, 1, 0, 0, 0, 0, 0})},
        ParseCase{"codes are whole words: free", "gametype \"free\"", Record("", "")},
        ParseCase{"codes in any case among other words", "gametype \"Dm\tkoth sabre CTF\x01hq\"",
                  Record("", "", {1, 0, 1, 0, 1, 0, 0})},
        ParseCase{"unquoted value", "gametype dm", Record("", "", {1, 0, 0, 0, 0, 0, 0})},
        ParseCase{"one line, two keys", "map \"a\" gametype \"dm\"",
                  Record("", "a", {1, 0, 0, 0, 0, 0, 0})},
        ParseCase{"last gametype line alone counts", "gametype \"ctf hq bel\"\ngametype \"sd\"",
                  Record("", "", {0, 0, 0, 1, 0, 0, 0})},
        ParseCase{"gametype without value clears", "gametype \"dm\"\ngametype", Record("", "")},
        ParseCase{"CR LF, LF and CR mixed", "map \"a\"\r\nlongname \"B\"\rgametype \"hq\"\n",
                  Record("B", "a", {0, 0, 0, 0, 1, 0, 0})},
        ParseCase{"last line without break", "longname \"A\"\nmap \"b\"", Record("A", "b")},
        ParseCase{"NUL ends the text", std::string("map \"a\"\0map \"b\"\n", 17), Record("", "a")},
        ParseCase{"LF CR gives an empty line between", "map \"a\"\n\rlongname \"L\"",
                  Record("L", "a")},
        ParseCase{"bytes above 127 keep their case", "map \"MP_\xC4\xE4\"\nlongname \"\xC4X\"",
                  Record("\xC4X", "mp_\xC4\xE4")},
        ParseCase{"a quote cannot be escaped", "longname \"a\\\"b\"", Record("a\\", "")},
        ParseCase{"byte-order mark before the first key", "\xEF\xBB\xBFmap \"a\"", Record("", "a")},
        ParseCase{"a one-line block", "{ map \"mp_x\" longname \"X\" gametype \"dm tdm\" }",
                  Record("X", "mp_x", {1, 1, 0, 0, 0, 0, 0})}));

// A second, good description follows each text. Its map must land in slot 0, which shows that a
// text without a key neither takes up a slot nor stops the reading of later entries.
TEST(ParseArenaNone, TextsWithoutAKeyGiveNoRecord) {
    const std::string texts[] = {
        "",
        "// File Nulled for your Safety.",
        "{\n// nothing here\n}\n",
        "{ }",
        "/* map \"a\" */",
        "bots \"mapper\" x \"gametype\"",
        std::string("\0map \"a\"", 9),
    };
    for (const std::string& text : texts) {
        const auto table = TableOf(ArchiveOf(
            {{.name = "x.arena", .data = text}, {.name = "y.arena", .data = "map \"y\""}}));
        // ASSERT leaves the whole test at the first text that fails, so the texts after it are
        // then not tried.
        ASSERT_EQ(table->Count, 1) << text;
        EXPECT_EQ(table->Maps[0].MapName, "y") << text;
    }
}

struct StripCase {
    std::string text, expected;
};

// The scan runs from left to right, and the character after a dropped pair is kept even if it is a
// caret. In "x^^^y" the first two carets go as a pair, the third is kept as plain text and y
// follows, giving "x^y"; likewise "^1^2Hi" becomes "^2Hi". A caret at the very end is dropped
// alone.
TEST(StripColourCodes, DropsCaretAndNext) {
    const StripCase cases[] = {
        {"^3Old ^7Harbor", "Old Harbor"},
        {"^1^2Hi", "^2Hi"},
        {"Hi^", "Hi"},
        {"Hi^7", "Hi"},
        {"^^", ""},
        {"^^x", "x"},
        {"x^^^y", "x^y"},
        {"^1^", "^"},
        {"", ""},
        {"plain", "plain"},
    };
    for (const auto& c : cases) EXPECT_EQ(StripColourCodes(c.text), c.expected) << c.text;
}

TEST(ParseArenaSlots, DescriptionsFillConsecutiveSlots) {
    const auto table = TableOf(ArchiveOf({{.name = "a.arena", .data = "map \"first\""},
                                          {.name = "b.arena", .data = "map \"second\""}}));
    ASSERT_EQ(table->Count, 2);
    EXPECT_EQ(table->Maps[0].MapName, "first");
    EXPECT_EQ(table->Maps[1].MapName, "second");
    // Slots past Count stay readable and hold a default record.
    EXPECT_EQ(table->Maps[2], TMapInfoRecord{});
}

// --- Descriptions of several maps, one block each --------------------------

// The records of a table made of these descriptions, in order.
std::vector<TMapInfoRecord> RecordsOf(const std::vector<makezip::EntryPlan>& entries) {
    // The table lives only as long as this call, so the filled slots, from the first up to Count,
    // are copied out.
    const auto table = TableOf(ArchiveOf(entries));
    return {table->Maps.begin(), table->Maps.begin() + table->Count};
}

// Every text becomes an entry with its own name, d0.arena, d1.arena and so on, in the order given,
// which is also the order in which their records are expected.
std::vector<makezip::EntryPlan> Descriptions(const std::vector<std::string>& texts) {
    std::vector<makezip::EntryPlan> entries;
    for (std::size_t i = 0; i < texts.size(); ++i)
        entries.push_back({.name = "d" + std::to_string(i) + ".arena", .data = texts[i]});
    return entries;
}

// The numbers run on from first, so descriptions can be joined without a gap: Blocks(0, 40) and
// Blocks(40, 30) hold mp_0 to mp_69. BlockRecord spells out the record expected for each number
// and has to change together with this text.
std::string Blocks(int first, int count) {
    std::string text;
    for (int i = first; i < first + count; ++i)
        text += "{\n\tmap \"mp_" + std::to_string(i) + "\"\n\tlongname \"Level " +
                std::to_string(i) + "\"\n\tgametype \"dm\"\n}\n";
    return text;
}

TMapInfoRecord BlockRecord(int i) {
    return Record("Level " + std::to_string(i), "mp_" + std::to_string(i), {1, 0, 0, 0, 0, 0, 0});
}

std::vector<TMapInfoRecord> BlockRecords(int first, int count) {
    std::vector<TMapInfoRecord> records;
    for (int i = first; i < first + count; ++i) records.push_back(BlockRecord(i));
    return records;
}

struct BlocksCase {
    const char* what;
    // One description per text; expected is the flat list of records across all of them, so it
    // doesn't show which text a record came from.
    std::vector<std::string> texts;
    std::vector<TMapInfoRecord> expected;
};

class ParseArenaBlocks : public testing::TestWithParam<BlocksCase> {};

TEST_P(ParseArenaBlocks, GiveARecordEach) {
    const BlocksCase& c = GetParam();
    EXPECT_EQ(RecordsOf(Descriptions(c.texts)), c.expected) << c.what;
}

// Once a text has a block, only keys inside blocks count, whereas a text without any block gives
// one record from its loose keys. A block makes a record as soon as it holds a key, even one
// without a value. In "{ map "a" longname } { gametype "dm" map { longname "c" }" the first
// closing brace ends record a, the third opening brace ends a block that has dm and an empty map
// name, and the last block gives the long name c: three records. A block still open at the end of
// the text counts too.
INSTANTIATE_TEST_SUITE_P(
    Blocks, ParseArenaBlocks,
    testing::Values(
        BlocksCase{"two blocks",
                   {"{ map \"one\" }\n{ map \"two\"\ngametype \"dm\" }"},
                   {Record("", "one"), Record("", "two", {1, 0, 0, 0, 0, 0, 0})}},
        BlocksCase{"sixteen blocks", {Blocks(0, 16)}, BlockRecords(0, 16)},
        BlocksCase{"a brace inside a quoted value ends nothing",
                   {"{\nlongname \"Big } Map\"\nmap \"mp_big\"\n}"},
                   {Record("Big } Map", "mp_big")}},
        BlocksCase{"a quoted text before the brace is a key without value",
                   {"{\nmap \"a\" \"b\" }\n{ map \"c\"\n}"},
                   {Record("", "a"), Record("", "c")}},
        BlocksCase{"one-line blocks",
                   {"{ map \"a\" longname \"A\" }\n{ longname \"B\" }"},
                   {Record("A", "a"), Record("B", "")}},
        BlocksCase{"two blocks on one line",
                   {"{ map \"a\" } { map \"b\" }"},
                   {Record("", "a"), Record("", "b")}},
        BlocksCase{"keys outside the blocks are passed over",
                   {"map \"z\"\n{ map \"a\" }\nmap \"b\"\ngametype \"sd\"\n{ }"},
                   {Record("", "a")}},
        BlocksCase{
            "an empty block makes no record", {"{ }\n{ map \"a\" }\n{\n}\n"}, {Record("", "a")}},
        BlocksCase{"blocks without a key make no record", {"{\n}\n{ }\n"}, {}},
        BlocksCase{"a brace outside any block opens none",
                   {"}\nmap \"a\"\n}\n{ map \"b\""},
                   {Record("", "b")}},
        BlocksCase{"a brace is no value: the key's is empty",
                   {"{ map \"a\" longname } { gametype \"dm\" map { longname \"c\" }"},
                   {Record("", "a"), Record("", "", {1, 0, 0, 0, 0, 0, 0}), Record("c", "")}},
        BlocksCase{"an opening brace ends the open block",
                   {"{ map \"a\"\n{ map \"b\" }"},
                   {Record("", "a"), Record("", "b")}},
        BlocksCase{"the last key line wins within a map",
                   {"{\nmap \"a\"\nmap \"b\"\n}\n{\nmap \"c\"\n}"},
                   {Record("", "b"), Record("", "c")}},
        BlocksCase{"CR LF blocks",
                   {"{\r\n\tmap \"a\"\r\n}\r\n{\r\n\tmap \"b\"\r\n}\r\n"},
                   {Record("", "a"), Record("", "b")}},
        BlocksCase{"a NUL ends the text, blocks after it too",
                   {std::string("{ map \"a\" }\n\0{ map \"b\" }", 24)},
                   {Record("", "a")}},
        BlocksCase{"descriptions in turn",
                   {Blocks(0, 2), "map \"x\"", Blocks(2, 1)},
                   {BlockRecord(0), BlockRecord(1), Record("", "x"), BlockRecord(2)}}));

TEST(ParseArenaBlocks, TheSixtyFiveSlotsCountRecords) {
    // One description of 70 blocks: its first 65 fill the table.
    EXPECT_EQ(RecordsOf(Descriptions({Blocks(0, 70)})), BlockRecords(0, 65));

    // Across two descriptions; a third, of a method we do not decode, would
    // say so if it were extracted.
    auto entries = Descriptions({Blocks(0, 40), Blocks(40, 30)});
    // The reading has to stop once the table is full: the second description fills slots 40 to 64
    // with its first 25 blocks, and this entry must then be left alone. The message count of zero
    // is what proves it.
    entries.push_back({.name = "z.arena", .method = 99, .raw = "zz", .crc = 0});
    int messages = 0;
    const auto table =
        TableOf(ArchiveOf(entries), "x.pk3", [&](const zip::Message&) { ++messages; });
    ASSERT_EQ(table->Count, 65);
    EXPECT_EQ(table->Maps[64], BlockRecord(64));
    EXPECT_EQ(messages, 0);
}

TEST(ParseArenaBlocks, ADescriptionFailingItsCrcGivesNoneOfItsRecords) {
    auto entries = Descriptions({Blocks(0, 3), Blocks(3, 2)});
    // Replaces the entry's checksum with one that does not match its data. The three records of
    // the first description must not stay behind, so mp_3 and mp_4 move up to the first two slots.
    entries[0].crc = 0x12345678;
    EXPECT_EQ(RecordsOf(entries), BlockRecords(3, 2));
}

}  // namespace
}  // namespace zmi
