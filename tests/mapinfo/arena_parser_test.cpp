// The description parser fed as a decoder feeds it: in pieces split anywhere.
#include "mapinfo/arena_parser.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zmi {
namespace {

// Gives one fresh parser the pieces in order, a Consume for each, then calls Finish once, so
// nothing carries over from one call to the next. Empty pieces are handed over too; the splits at
// the two ends of a text depend on that. The pieces are views, so their text must outlive the
// call.
std::vector<TMapInfoRecord> Parse(const std::vector<std::string_view>& pieces,
                                  std::size_t room = TMapInfo::kSlots) {
    ArenaParser parser(room);
    for (const std::string_view piece : pieces)
        parser.Consume({reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()});
    return parser.Finish();
}

// The record a case expects, as the parser is to give it: the map name in lower case (MAP "A" is
// expected as "a"), the long name in its own case. Fields not named here keep their defaults.
TMapInfoRecord Map(std::string mapName, std::string longName = "", bool dm = false,
                   bool ctf = false) {
    return {.LongName = std::move(longName), .MapName = std::move(mapName), .DM = dm, .CTF = ctf};
}

struct SplitCase {
    const char* what;
    std::string text;
    std::vector<TMapInfoRecord> expected;
};

// A text of n bytes is parsed n + 3 times: whole, at n + 1 splits, and byte by byte. The splits at
// 0 and n make an empty first or last piece. The time grows with the square of the length, so keep
// the cases short.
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
    // Texts with a NUL inside are built with an explicit length, since a string made from a plain
    // literal stops at the first NUL: the 36 bytes of the first such text would shrink to 23.
    // Words pair up as key and value, which decides several results. In the case of the partial
    // byte-order mark, the two stray bytes join "map" into an unknown key, "a" is its value, and
    // gametype is still read as a key.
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
        {"a key word across pieces, in any case",
         "{\n\tGameType \"CTF\"\n\tMAP \"A\"\n}",
         {Map("a", "", false, true)}},
        {"a key word inside a longer word is none", "{ xxgametype \"ctf\" mapx \"b\" }", {}},
        {"a quoted text ends at its line's end", "map \"a\nlongname \"b\"", {Map("a", "b")}},
        {"a quoted brace is a word", "{ map \"a\" \"}\" }\n{ map \"b\" }", {Map("a"), Map("b")}},
        {"braces and quotes need no spaces",
         "{map\"a\"longname\"L\"}{map\"b\"}",
         {Map("a", "L"), Map("b")}},
        {"comments of both kinds, between and inside tokens",
         "{ // map \"old\"\r\n map/* \"x\" */\"mp_c\"//\n longname \"a//b /*c*/\" }",
         {Map("mp_c", "a//b /*c*/")}},
        {"a comment ends at a lone CR", "// note\rmap \"a\"", {Map("a")}},
        {"a slash of a word", "map mp/x/ longname /y gametype \"dm\"/", {Map("mp/x/", "/y", true)}},
        {"a block comment closes at its first star-slash only",
         "/*/ map \"a\" **/ map \"b\" /* */ */",
         {Map("b")}},
        {"a NUL in a comment ends the text",
         std::string("map \"a\" // x\0\nlongname \"L\"", 25),
         {Map("a")}},
        {"a NUL in a quoted text ends it and the text",
         std::string("map \"a\0b\" longname \"L\"", 22),
         {Map("a")}},
        {"a byte-order mark at the start", "\xEF\xBB\xBFmap \"a\"", {Map("a")}},
        {"most of one is a word", "\xEF\xBBmap \"a\" gametype dm", {Map("", "", true)}},
        // A key word far into a long line, past where any fixed buffer of a few pages ends.
        {"a key word at the parser's buffer boundary",
         std::string(4086, ' ') + "longname \"Far\"\n" + std::string(100, 'x') + " y map \"m\"",
         {Map("m", "Far")}},
    };
    // The boundary case alone takes 4212 splits for its 4211 bytes. Its 4086 spaces put longname
    // at offsets 4086 to 4093, the opening quote at 4095 and the F at 4096. The 100 x's then take
    // y as their value, so map stands in a key's place again.
    for (const auto& c : cases) ExpectSplitAnywhere(c);
}

// An author's notes as long-edited descriptions have them, thousands of
// bytes of them: comments of both kinds that hold key words, quotes and
// braces, with line ends in every form.
std::string QuietLines(std::size_t lines) {
    // Each note is a complete comment or just a line end, so the lines can go between two tokens
    // without adding one. A new note must close its own comment, or it would swallow the tokens
    // after it.
    const char* const notes[] = {"\t// 1.2: map \"mp_old\" near the lighting\r\n",
                                 "// { gap, 42 units }\n",
                                 "\r",
                                 "   /* longname \"x\"\n\r */",
                                 "\t\t// moved \" clip brush\r\n",
                                 "/* } */\n\n"};
    std::string s;
    for (std::size_t k = 0; k < lines; ++k) s += notes[k % std::size(notes)];
    return s;
}

TEST(ArenaParserPieces, CommentsBetweenTokensLeaveNoTrace) {
    const std::string quiet = QuietLines(60);
    // The three empty records of the fourth case come from three blocks: Map is cut off by "}",
    // LONGNAME by a "{" that starts the next block while its own is still open, and gametype by
    // the end of the text.
    const SplitCase cases[] = {
        {"keys among comments",
         "{\r\n" + quiet + "\tMAP \"mp_q\"\r\n" + quiet + "\tlongname\r\n" + quiet + "\"Q\"\r\n" +
             quiet + "\tgametype \"ctf\"\r\n" + quiet + "}\r\n",
         {Map("mp_q", "Q", false, true)}},
        {"a brace after comments closes the block",
         "{ map \"a\"\n" + quiet + "}\n" + quiet + "{ map \"b\" }\n",
         {Map("a"), Map("b")}},
        {"a NUL after comments ends the text",
         "{ map \"a\" }\n" + quiet + std::string("\0{ map \"b\" }\n", 14) + quiet,
         {Map("a")}},
        // A key without a value still makes a record, its field empty.
        {"keys without values before braces",
         quiet + "{\n" + quiet + "\tMap\r\n" + quiet + "}\n" + quiet + "{" + quiet +
             "  LONGNAME\n{\n" + quiet + "gametype",
         std::vector<TMapInfoRecord>(3)},
        {"only comments", quiet, {}},
    };
    for (const auto& c : cases) ExpectSplitAnywhere(c);
}

TEST(ArenaParserPieces, KeepsATokensFirstBytesOnly) {
    // Of a value longer than what is kept, its first bytes; what follows it reads as ever.
    const std::string longName(3 * ArenaParser::kTokenKept, 'L');
    const std::string kept(ArenaParser::kTokenKept, 'L');
    // Three bytes longer than what is kept, and it begins with a real key word. Cut or not it must
    // not match "map", yet it still takes "a" as its value, so that longname after it is read as a
    // key.
    const std::string key = "map" + std::string(ArenaParser::kTokenKept, 'x');
    const SplitCase cases[] = {
        {"a long quoted value", "{ longname \"" + longName + "\" map \"a\" }", {Map("a", kept)}},
        {"a long unquoted value", "{ longname " + longName + " map \"a\" }", {Map("a", kept)}},
        {"a value of exactly what is kept", "longname " + kept, {Map("", kept)}},
        {"a long key is no key word", "{ " + key + " \"a\" longname \"b\" }", {Map("", "b")}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Parse({c.text}), c.expected) << c.what;
        // Split where the kept part ends and then byte by byte.
        const std::string_view text = c.text;
        // The first value starts at offset 12, so its kept part ends at kTokenKept + 12, within
        // the twenty offsets tried. The third text is just kTokenKept + 9 bytes long: without the
        // min, at + 1 would pass its end and substr would throw.
        const std::size_t last = std::min(text.size(), ArenaParser::kTokenKept + 20);
        for (std::size_t at = ArenaParser::kTokenKept; at < last; ++at)
            EXPECT_EQ(Parse({text.substr(0, at), text.substr(at, 1), text.substr(at + 1)}),
                      c.expected)
                << c.what << ", split at " << at;
    }
}

TEST(ArenaParserPieces, StopsAtItsRoom) {
    const std::string text = "{ map \"a\" }\n{ map \"b\" }\n{ map \"c\" }\n";
    // The parentheses around the expected vector keep the macro from taking the comma between its
    // records as one between arguments.
    EXPECT_EQ(Parse({text}, 2), (std::vector{Map("a"), Map("b")}));
    EXPECT_EQ(Parse({text}, 0), std::vector<TMapInfoRecord>{});
    // A block without a key gives none, so takes no room.
    EXPECT_EQ(Parse({"{\n}\n{ map \"a\" }"}, 1), (std::vector{Map("a")}));
    // Full, it reads no further: a NUL after it is not looked for.
    EXPECT_EQ(Parse({"{ map \"a\" } { map \"b\" }", "{ map \"c\" }"}, 1), (std::vector{Map("a")}));
}

}  // namespace
}  // namespace zmi
