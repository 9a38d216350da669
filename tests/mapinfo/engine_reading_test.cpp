// Descriptions read as the game's code reads them, and where that parts
// from the listing's reading.
#include "mapinfo/engine_reading.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zmi::engine {
namespace {

using Kind = Departure::Kind;
using Pairs = std::vector<Block::Pair>;

// The parts of a Departure that the cases compare: what kind it is and on which line it was met.
struct Departed {
    Kind kind;
    std::size_t line;
    // Comparing two vectors of Departed in EXPECT_EQ needs this.
    bool operator==(const Departed&) const = default;
};

// GoogleTest prints a failed comparison through this operator; without it the values would show as
// raw bytes.
std::ostream& operator<<(std::ostream& out, const Departed& d) {
    return out << "{kind " << static_cast<int>(d.kind) << ", line " << d.line << "}";
}

}  // namespace

// Argument-dependent lookup finds this only in the namespace of Block itself, so the unnamed
// namespace is closed before it and opened again after it.
void PrintTo(const Block::Pair& p, std::ostream* out) {
    *out << '{' << p.key << '=' << p.value << '}';
}

namespace {

// One text with the whole outcome expected of it. In blocks, {} means that no block was read,
// while {{}} means one block without pairs.
struct GameCase {
    const char* what;
    std::string text;
    std::vector<Pairs> blocks;
    // In the order they are met, since the vectors are compared element by element.
    std::vector<Departed> departures;
    // How many blocks may still be read; a case that leaves it out gets the full limit.
    std::size_t room = kMostBlocks;
};

TEST(EngineReading, ReadsAsTheGame) {
    // Longer than a token may be, so it is first cut to 1023 bytes. The key a and two separators
    // take 3 of the info string's 1023 bytes, so 1020 of the value remain: one kTokenCut and one
    // kOverflow.
    const std::string x1100(1100, 'x');
    // Two such pairs take 503 bytes each with key and separators, 1006 together. The pair c zz
    // adds 5 and makes 1011; d with its 20 bytes would add 23 and make 1034, past 1023, so it
    // alone is dropped.
    const std::string x500(500, 'x');
    // Where a text holds a NUL its length is given, 9 + 1 + 9 = 19, or the string would end at the
    // NUL and the second block would not be in the input at all. The 9 taken from 8191 and 8192 is
    // the length of "{ map a }", so those two texts lie on either side of the size limit.
    const GameCase cases[] = {
        {"a plain description",
         "{\n\tmap \"mp_a\"\n\tlongname \"A\"\n\tgametype \"dm tdm\"\n}\n",
         {{{"map", "mp_a"}, {"longname", "A"}, {"gametype", "dm tdm"}}},
         {}},
        {"bytes from 0x80 are spaces outside quotes, kept inside",
         "{ map\xA0mp_a longname \"\xC3\xA9t\xC3\xA9\" }",
         {{{"map", "mp_a"}, {"longname", "\xC3\xA9t\xC3\xA9"}}},
         {{Kind::kHighByteSpace, 1}}},
        {"a UTF-8 mark is whitespace", "\xEF\xBB\xBF{ map a }", {{{"map", "a"}}}, {}},
        {"comments between tokens, a line break in /* */ is none to a value",
         "{ // note\n map /* x\n y */ mp_a }",
         {{{"map", "mp_a"}}},
         {}},
        {"a quoted token crosses lines",
         "{ longname \"A\nB\" map mp_a }",
         {{{"longname", "A\nB"}, {"map", "mp_a"}}},
         {{Kind::kQuoteCrossesLines, 1}}},
        {"a brace written against a word opens no block",
         "{map \"a\" }",
         {},
         {{Kind::kNoBrace, 1}}},
        {"text before the first block stops the reading",
         "version 2\n{ map a }",
         {},
         {{Kind::kNoBrace, 1}}},
        {"a stray token after a block stops it, the block stays",
         "{ map a }\n}\n{ map b }",
         {{{"map", "a"}}},
         {{Kind::kNoBrace, 2}}},
        {"an empty quoted text where a block starts stops it",
         "\"\" { map a }",
         {},
         {{Kind::kNoBrace, 1}}},
        {"a value must be on its key's line",
         "{\n map\n \"mp_a\"\n}",
         {{{"map", "<NULL>"}, {"mp_a", "<NULL>"}}},
         {{Kind::kValueOnNextLine, 2}, {Kind::kValueOnNextLine, 3}}},
        {"a carriage return alone is no line break", "{ map\r\"mp_a\" }", {{{"map", "mp_a"}}}, {}},
        {"a key right at the end has no value",
         "{ map",
         {{{"map", "<NULL>"}}},
         {{Kind::kValueOnNextLine, 1}}},
        {"the end of the text ends a block, which counts", "{ map a", {{{"map", "a"}}}, {}},
        {"a NUL ends the text", std::string("{ map a }\0{ map b }", 19), {{{"map", "a"}}}, {}},
        {"an empty value is <NULL>",
         "{ map \"\" }",
         {{{"map", "<NULL>"}}},
         {{Kind::kEmptyValue, 1}}},
        {"an empty quoted key ends the block",
         "{ \"\" map a }",
         {{}},
         {{Kind::kEmptyKey, 1}, {Kind::kNoBrace, 1}}},
        {"a later value replaces one of the same case, stands beside another",
         "{ map a map b MAP c }",
         {{{"map", "b"}, {"MAP", "c"}}},
         {}},
        {"keys and values holding \\ ; or \" are refused",
         "{ map \"a;b\"\n longname x\\y\n ga\"me dm\n map c }",
         {{{"map", "c"}}},
         {{Kind::kRefused, 1}, {Kind::kRefused, 2}, {Kind::kRefused, 3}}},
        {"a brace inside a word is part of it",
         "{ map mp_a}\n longname b }",
         {{{"map", "mp_a}"}, {"longname", "b"}}},
         {{Kind::kBraceInWord, 1}}},
        {"a brace on the key's line is a value",
         "{ map } }",
         {{{"map", "}"}}},
         {{Kind::kBraceAsValue, 1}}},
        {"quoted braces open and end blocks",
         "\"{\" map a \"}\"",
         {{{"map", "a"}}},
         {{Kind::kQuotedBrace, 1}, {Kind::kQuotedBrace, 1}}},
        {"a comment starts only between words",
         "{ map mp_a//x }",
         {{{"map", "mp_a//x"}}},
         {{Kind::kCommentInWord, 1}}},
        {"tokens are cut at 1023 bytes, a pair alone cut to the info string's room",
         "{ a \"" + x1100 + "\" }\n{ b c }",
         {{{"a", std::string(1020, 'x')}}, {{"b", "c"}}},
         {{Kind::kTokenCut, 1}, {Kind::kOverflow, 1}}},
        {"a pair that would pass 1023 bytes is dropped",
         "{ a " + x500 + " b " + x500 + " c zz\n d 0123456789abcdefghij }",
         {{{"a", x500}, {"b", x500}, {"c", "zz"}}},
         {{Kind::kOverflow, 2}}},
        {"at most the room's blocks",
         "{ a b }\n{ c d }\n{ e f }",
         {{{"a", "b"}}, {{"c", "d"}}},
         {{Kind::kTooManyBlocks, 3}},
         2},
        {"8191 bytes are read", "{ map a }" + std::string(8191 - 9, ' '), {{{"map", "a"}}}, {}},
        {"8192 bytes are skipped whole",
         "{ map a }" + std::string(8192 - 9, ' '),
         {},
         {{Kind::kTooLarge, 0}}},
    };
    for (const GameCase& c : cases) {
        const Reading r = ReadAsGame(c.text, c.room);
        std::vector<Pairs> blocks;
        // A block's line is left out here; the next test looks at it.
        for (const Block& b : r.blocks) blocks.push_back(b.pairs);
        EXPECT_EQ(blocks, c.blocks) << c.what;
        std::vector<Departed> departures;
        for (const Departure& d : r.departures) departures.push_back({d.kind, d.line});
        EXPECT_EQ(departures, c.departures) << c.what;
    }
}

// MAP and Map differ in case, so both stay in the block as pairs of their own, and Value, which
// ignores case, must return the later one. A key that is not there gives an empty text, unlike a
// key without a value, which holds "<NULL>".
TEST(EngineReading, FindsTheNewestValueInAnyCase) {
    const Reading r = ReadAsGame("{ MAP a Map b longname c }");
    ASSERT_EQ(r.blocks.size(), 1u);
    EXPECT_EQ(r.blocks[0].Value("map"), "b");
    EXPECT_EQ(r.blocks[0].Value("LONGNAME"), "c");
    EXPECT_EQ(r.blocks[0].Value("gametype"), "");
    EXPECT_EQ(r.blocks[0].line, 1u);
}

// One description and the findings it must give, in order; an empty list means that nothing the
// listing shows differs in the game.
struct OtherwiseCase {
    const char* what;
    std::string text;
    // Each finding's line, map and a part of its message.
    struct Expected {
        std::size_t line;
        // Empty where the finding belongs to no block with a map name.
        std::string map;
        std::string says;
    };
    std::vector<Expected> findings;
};

// A departure alone is no finding: it must change what the listing shows. A refused note or a
// stray word after the last block is passed over, though the reading stops or drops a pair there.
TEST(EngineReadsOtherwise, ReportsWhereTheMapsDiffer) {
    const OtherwiseCase cases[] = {
        {"a plain description", "{\n map \"mp_a\"\n longname \"A\"\n gametype \"dm\"\n}\n", {}},
        {"several blocks, comments", "// maps\n{ map a }\n/* b */\n{ map b gametype \"sd\" }", {}},
        {"a stray word after the last block loses nothing", "{ map a }\nend", {}},
        {"a refused key the listing does not show", "{ map a note \"x;y\" }", {}},
        {"text before the first block",
         "version 2\n{ map \"mp_a\" }",
         {{1, "", "text before the first block: \"version\""}}},
        {"a description without braces",
         "map \"mp_a\"\nlongname \"A\"",
         {{1, "", "text before the first block: \"map\""}}},
        {"a brace written against a word",
         "{ map a }\n{map \"mp_b\" }",
         {{2, "", "\"{map\" is one word to it"}}},
        {"a value on the line after its key",
         "{\n map\n \"mp_a\"\n}",
         {{2, "", "gives \"map\" the value <NULL>"}, {3, "", "gives \"mp_a\" the value <NULL>"}}},
        {"a value holding ;",
         "{ map mp_a longname \"A;B\" }",
         {{1, "mp_a", "refuses \"longname\": its value holds ';'"}}},
        {"a key holding a quote",
         "{ map mp_a longname\"A\" x\n}",
         {{1, "mp_a", "refuses \"longname\"A\"\": its key holds '\"'"}}},
        {"pairs over 1023 bytes",
         "{ map mp_a note \"" + std::string(1000, 'n') + "\"\n longname \"Long\" }",
         {{2, "mp_a", "drops \"longname\": the block's pairs would pass 1023 bytes"}}},
        {"8192 bytes or more",
         "{ map a }" + std::string(8192, ' '),
         {{0, "", "skips the whole description: it holds 8201 bytes"}}},
        {"a brace against the value",
         "{ map mp_a}\n{ map mp_b }",
         {{1, "mp_a}", "\"mp_a}\" is one word to the game"},
          {2, "mp_a}", "takes \"}\" for the value of \"mp_b\""}}},
    };
    for (const OtherwiseCase& c : cases) {
        // ReadsOtherwise lowers this count, so a case must start with a fresh one or earlier cases
        // would use up its room.
        std::size_t room = kMostBlocks;
        const auto findings = ReadsOtherwise("scripts/x.arena", c.text, room);
        // The loop below indexes c.findings by the same k, so unequal lengths must end the test
        // here.
        ASSERT_EQ(findings.size(), c.findings.size()) << c.what;
        for (std::size_t k = 0; k < findings.size(); ++k) {
            const auto& f = findings[k];
            EXPECT_EQ(f.entry, "scripts/x.arena") << c.what;
            EXPECT_EQ(f.problem, check::Problem::kEngineReadsOtherwise) << c.what;
            EXPECT_EQ(check::ProblemName(f.problem), "engine-reads-otherwise");
            EXPECT_EQ(f.line, c.findings[k].line) << c.what;
            EXPECT_EQ(f.map, c.findings[k].map) << c.what;
            EXPECT_NE(f.message.find(c.findings[k].says), std::string::npos)
                << c.what << ": " << f.message;
            const std::string lead = "line " + std::to_string(f.line) + ": ";
            EXPECT_EQ(f.line != 0, f.message.starts_with(lead)) << c.what << ": " << f.message;
        }
    }
}

TEST(EngineReadsOtherwise, TheBlocksLimitHoldsAcrossDescriptions) {
    std::size_t room = 2;
    EXPECT_TRUE(ReadsOtherwise("a.arena", "{ map a }", room).empty());
    EXPECT_EQ(room, 1u);
    const auto findings = ReadsOtherwise("b.arena", "{ map b }\n{ map c }", room);
    EXPECT_EQ(room, 0u);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].line, 2u);
    // The message names the game's own limit, not the room of 2 that this test began with.
    EXPECT_NE(findings[0].message.find("at most 1024 blocks"), std::string::npos);
}

// Looking a name up and naming the result must lead back to the same name, so a name out of step
// with its enumerator fails here.
TEST(CheckProblems, NamesRoundTrip) {
    for (const std::string_view name : check::kProblemNames) {
        const auto problem = check::ProblemNamed(name);
        ASSERT_TRUE(problem) << name;
        EXPECT_EQ(check::ProblemName(*problem), name);
    }
    EXPECT_FALSE(check::ProblemNamed("missing"));
}

}  // namespace
}  // namespace zmi::engine
