// The description parser fed as a decoder feeds it: in pieces split anywhere.
#include "mapinfo/arena_parser.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zmi {
namespace {

std::vector<TMapInfoRecord> Parse(const std::vector<std::string_view>& pieces,
                                  std::size_t room = TMapInfo::kSlots) {
    ArenaParser parser(room);
    for (const std::string_view piece : pieces)
        parser.Consume({reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()});
    return parser.Finish();
}

TMapInfoRecord Map(std::string mapName, std::string longName = "", bool dm = false,
                   bool ctf = false) {
    return {.LongName = std::move(longName), .MapName = std::move(mapName), .DM = dm, .CTF = ctf};
}

struct SplitCase {
    const char* what;
    std::string text;
    std::vector<TMapInfoRecord> expected;
};

void ExpectSplitAnywhere(const SplitCase& c) {
    EXPECT_EQ(Parse({c.text}), c.expected) << c.what << ", whole";
    const std::string_view text = c.text;
    for (std::size_t at = 0; at <= text.size(); ++at)
        EXPECT_EQ(Parse({text.substr(0, at), text.substr(at)}), c.expected)
            << c.what << ", split at " << at;
    std::vector<std::string_view> bytes;
    for (std::size_t at = 0; at < text.size(); ++at) bytes.push_back(text.substr(at, 1));
    EXPECT_EQ(Parse(bytes), c.expected) << c.what << ", byte by byte";
}

TEST(ArenaParserPieces, SplitAnywhereReadsAsWhole) {
    const SplitCase cases[] = {
        {"CR LF across pieces",
         "map \"a\"\r\nlongname \"B\"\r\ngametype \"dm\"\r\n",
         {Map("a", "B", true)}},
        {"LF CR LF: an empty line between", "map \"a\"\n\r\nlongname \"B\"", {Map("a", "B")}},
        {"a NUL ends the text",
         std::string("{ map \"a\" }\n{ map \"b\" }\0{ map \"c\" }\n", 36),
         {Map("a"), Map("b")}},
        {"a quote pair, a brace inside it",
         "{\nlongname \"Split } pair\"\nmap \"mp_s\"\n}\n{ map \"t\" }",
         {Map("mp_s", "Split } pair"), Map("t")}},
        {"a key word across pieces",
         "{\n\txxGameType \"CTF\"\n\tMAP \"A\"\n}",
         {Map("a", "", false, true)}},
        {"a value without its closing quote", "map \"a\nlongname \"b\"", {Map("", "b")}},
        {"a brace after a second quoted text",
         "{ map \"a\" \"}\" }\nmap \"b\"",
         {Map("a"), Map("b")}},
        // A key word far into a long line, past where any fixed buffer of a few pages ends.
        {"a key word at the parser's buffer boundary",
         std::string(4086, ' ') + "longname \"Far\"\n" + std::string(100, 'x') + "map \"m\"",
         {Map("m", "Far")}},
    };
    for (const auto& c : cases) ExpectSplitAnywhere(c);
}

// Comment lines as long-edited descriptions have them, thousands of bytes of
// them: their letter pairs begin key words ("exploit", "Malo", "gap") but
// none is one, and their line ends come in every form.
std::string QuietLines(std::size_t lines) {
    const char* const notes[] = {"\t// 1.2: exploit near the lighting\r\n",
                                 "// Malo gap, 42 units\n", "\r", "   exploit LOW GAMES\n\r",
                                 "\t\t// moved clip brush\r\n"};
    std::string s;
    for (std::size_t k = 0; k < lines; ++k) s += notes[k % std::size(notes)];
    return s;
}

TEST(ArenaParserPieces, QuietLinesBetweenKeyLinesLeaveNoTrace) {
    const std::string quiet = QuietLines(60);
    const SplitCase cases[] = {
        {"key lines after quiet ones",
         "{\r\n" + quiet + "\tMAP \"mp_q\"\r\n" + quiet + "\tlongname \"Q\"\r\n" + quiet +
             "\tgametype \"ctf\"\r\n" + quiet + "}\r\n",
         {Map("mp_q", "Q", false, true)}},
        {"a key word after a decoy on its line",
         quiet + "exploit map \"mp_d\"\n" + quiet,
         {Map("mp_d")}},
        {"a brace after quiet lines closes the block",
         "{ map \"a\"\n" + quiet + "}\n" + quiet + "{ map \"b\" }\n",
         {Map("a"), Map("b")}},
        {"a quote on a quiet line is no value of the next",
         "map \"a\"\n" + quiet + "\"x\" gap\nlongname \"L\"\n",
         {Map("a", "L")}},
        // Unseen, the quotes would give the map line its second value, and
        // the brace between them would close the block.
        {"quotes before a key word on its line",
         quiet + "{\n\t\"mp_v\" map \"mp_w\"\r\n" + quiet + "\"}\" gametype \"ctf\"\n" + quiet +
             "longname \"L\"\n}\n",
         {Map("mp_v", "L")}},
        {"a NUL after quiet lines ends the text",
         "{ map \"a\" }\n" + quiet + std::string("\0{ map \"b\" }\n", 14) + quiet,
         {Map("a")}},
        {"a key line split by a lone CR",
         quiet + "map \"a\"\rlongname \"B\"\r" + quiet,
         {Map("a", "B")}},
        // A key line without a value still makes a record: only the key word tells.
        {"bare key words after quiet lines",
         quiet + "{\n" + quiet + "\tMap\r\n" + quiet + "}\n" + quiet + "{" + quiet +
             "  LONGNAME\n}\n{\n" + quiet + "xgametypex\n}",
         std::vector<TMapInfoRecord>(3)},
        {"only quiet lines", quiet, {TMapInfoRecord{}}},
    };
    for (const auto& c : cases) ExpectSplitAnywhere(c);
}

TEST(ArenaParserPieces, StopsAtItsRoom) {
    const std::string text = "{ map \"a\" }\n{ map \"b\" }\n{ map \"c\" }\n";
    EXPECT_EQ(Parse({text}, 2), (std::vector{Map("a"), Map("b")}));
    EXPECT_EQ(Parse({text}, 0), std::vector<TMapInfoRecord>{});
    // No key line: one empty record, where there is room for it.
    EXPECT_EQ(Parse({"{\n}\n"}, 1), std::vector<TMapInfoRecord>(1));
}

}  // namespace
}  // namespace zmi
