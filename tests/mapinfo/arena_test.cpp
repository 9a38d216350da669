// What one map description turns into.
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace zmi {
namespace {

using test::ArchiveOf;
using test::TableOf;

TMapInfoRecord ParseOne(const std::string& text) {
    const auto table = TableOf(ArchiveOf({{.name = "x.arena", .data = text}}));
    EXPECT_EQ(table->Count, 1);
    return table->Maps[0];
}

struct Flags {
    bool dm, tdm, ctf, sd, hq, bel, re;
};

TMapInfoRecord Record(std::string longName, std::string mapName, Flags f = {}) {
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

INSTANTIATE_TEST_SUITE_P(
    Lines, ParseArena,
    testing::Values(
        ParseCase{"typical",
                  "map \"mp_harbor\"\nlongname \"^3Old ^7Harbor\"\ngametype \"dm tdm sd re\"\n",
                  Record("Old Harbor", "mp_harbor", {1, 1, 0, 1, 0, 0, 1})},
        ParseCase{"empty text", "", Record("", "")},
        ParseCase{"no key line", "{\n// nothing here\n}\n", Record("", "")},
        ParseCase{"capitals in key and value", "MAP \"MP_Harbor\"", Record("", "mp_harbor")},
        ParseCase{"second quoted text ignored", "map \"mp_harbor\" \"other\"",
                  Record("", "mp_harbor")},
        ParseCase{"one quote only", "map \"mp_harbor", Record("", "")},
        ParseCase{"empty quotes", "map \"\"", Record("", "")},
        ParseCase{"free text mentioning a map clears it", "map \"a\"\nno map here", Record("", "")},
        ParseCase{"longname containing map", "longname \"^1Big ^7Map\"",
                  Record("Big Map", "^1big ^7map")},
        ParseCase{"map line after longname wins", "longname \"^1Big ^7Map\"\nmap \"mp_big\"",
                  Record("Big Map", "mp_big")},
        ParseCase{"spaces kept", "longname \"  Spaced  \"", Record("  Spaced  ", "")},
        ParseCase{"tdm also sets dm", "gametype \"TDM\"", Record("", "", {1, 1, 0, 0, 0, 0, 0})},
        ParseCase{"re inside a word", "gametype \"free\"", Record("", "", {0, 0, 0, 0, 0, 0, 1})},
        ParseCase{"unquoted value", "gametype dm", Record("", "")},
        ParseCase{"one line, two key words", "map \"a\" gametype \"dm\"", Record("", "a")},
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
        ParseCase{"byte-order mark is part of the first line", "\xEF\xBB\xBFmap \"a\"",
                  Record("", "a")}));

struct StripCase {
    std::string text, expected;
};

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
    EXPECT_EQ(table->Maps[2], TMapInfoRecord{});
}

TEST(ParseArenaSlots, SeveralMapsInOneDescriptionShareOneRecord) {
    const auto table = TableOf(ArchiveOf(
        {{.name = "pack.arena", .data = "{ map \"one\" }\n{ map \"two\"\ngametype \"dm\" }"}}));
    ASSERT_EQ(table->Count, 1);
    EXPECT_EQ(table->Maps[0], Record("", "two", {1, 0, 0, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace zmi
