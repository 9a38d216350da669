// The streaming description parser against a plain reading of the whole
// text, written here as the rules say it, on random texts fed in random
// pieces.
#include "mapinfo/arena_parser.h"
#include "mapinfo/game_types.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace zmi {
namespace {

// --- The reference: the whole text at once, one rule after another ---------

bool Space(char c) {
    // Control bytes such as 0x01 count as blanks too. Without the cast, a byte like 0xC4 would be
    // negative where char is signed, and would pass for a blank instead of a part of a word.
    return c != '\0' && static_cast<unsigned char>(c) <= ' ';
}

bool LineEnd(char c) {
    return c == '\r' || c == '\n';
}

// The flag tells a bare brace from a quoted one: both have the text "}", but just the bare one
// closes a block.
struct Token {
    bool brace;
    std::string text;
};

// Cuts the text at its first NUL, drops one byte-order mark at the very start, then takes a token
// or skips a blank or comment at each turn. Comments are tested before words, while quoted text is
// taken in one go, so slashes inside quotes stay part of it. An empty pair of quotes gives an
// empty token, which still counts when keys and values are paired.
std::vector<Token> Tokens(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    // Past the end this gives a NUL, which matches none of the characters looked for, so a slash
    // as the last byte can be tested for a comment without reading beyond the text.
    const auto at = [&](std::size_t i) { return i < text.size() ? text[i] : '\0'; };
    const auto commentAt = [&](std::size_t i) {
        return at(i) == '/' && (at(i + 1) == '/' || at(i + 1) == '*');
    };
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (Space(c)) {
            ++i;
        } else if (c == '/' && at(i + 1) == '/') {
            while (i < text.size() && !LineEnd(text[i])) ++i;
        } else if (c == '/' && at(i + 1) == '*') {
            const std::size_t close = text.find("*/", i + 2);
            i = close == std::string_view::npos ? text.size() : close + 2;
        } else if (c == '{' || c == '}') {
            tokens.push_back({true, std::string(1, c)});
            ++i;
        } else if (c == '"') {
            std::size_t to = ++i;
            while (to < text.size() && text[to] != '"' && !LineEnd(text[to])) ++to;
            tokens.push_back({false, std::string(text.substr(i, to - i))});
            // A closing quote is skipped, but a line end is left for the next turn, which passes
            // over it as a blank.
            i = to < text.size() && text[to] == '"' ? to + 1 : to;
        } else {
            std::size_t to = i;
            while (to < text.size() && !Space(text[to]) && text[to] != '"' && text[to] != '{' &&
                   text[to] != '}' && !commentAt(to))
                ++to;
            tokens.push_back({false, std::string(text.substr(i, to - i))});
            i = to;
        }
    }
    return tokens;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// One block's tokens, paired; nullopt where it holds none of the three keys.
std::optional<TMapInfoRecord> ReadBlock(const std::vector<std::string>& tokens) {
    TMapInfoRecord record;
    bool any = false;
    // Keys stand at even places, and an unknown key uses up its value as well: in "bots map mp_a",
    // map is the value of bots and the block gives no record. A last key without a value gets an
    // empty one.
    for (std::size_t k = 0; k < tokens.size(); k += 2) {
        const std::string key = Lower(tokens[k].substr(0, ArenaParser::kTokenKept));
        const std::string value =
            k + 1 < tokens.size() ? tokens[k + 1].substr(0, ArenaParser::kTokenKept) : "";
        if (key == "map") {
            record.MapName = Lower(value);
        } else if (key == "longname") {
            record.LongName = StripColourCodes(value);
        } else if (key == "gametype") {
            // A later gametype replaces an earlier one: "gametype dm gametype ctf" leaves CTF
            // alone set.
            for (const GameType& type : kGameTypes) record.*type.flag = false;
            std::string word;
            // The added blank ends the last word, which would otherwise not be compared. Words
            // that are no game type are passed over.
            for (const char c : value + " ") {
                if (!Space(c)) {
                    word += c;
                    continue;
                }
                for (const GameType& type : kGameTypes)
                    if (Lower(word) == type.code) record.*type.flag = true;
                word.clear();
            }
        } else {
            continue;
        }
        any = true;
    }
    if (!any) return std::nullopt;
    return record;
}

std::vector<TMapInfoRecord> Reference(std::string_view text, std::size_t room) {
    const std::vector<Token> tokens = Tokens(text);
    std::vector<std::vector<std::string>> blocks;
    // This needs a pass of its own, because a brace anywhere changes how the words before it read:
    // map "a" alone gives a record, but map "a" { gives none.
    bool braces = false;
    for (const Token& t : tokens) braces = braces || t.brace;
    if (!braces) {
        blocks.emplace_back();
        for (const Token& t : tokens) blocks.back().push_back(t.text);
    } else {
        bool open = false;
        for (const Token& t : tokens) {
            if (t.brace) {
                // A "{" inside an open block starts a new one, a stray "}" changes nothing, and a
                // block still open at the end counts.
                open = t.text == "{";
                if (open) blocks.emplace_back();
            } else if (open) {
                blocks.back().push_back(t.text);
            }
        }
    }
    std::vector<TMapInfoRecord> records;
    for (const auto& block : blocks)
        if (auto record = ReadBlock(block); record && records.size() < room)
            records.push_back(*record);
    return records;
}

// --- Random texts ---------------------------------------------------------

// Pieces that the rules tell apart, drawn with a few long ones among them.
const std::string_view kPieces[] = {
    "map",
    "MAP",
    "Map",
    "longname",
    "LongName",
    "gametype",
    "GAMETYPE",
    "bots",
    "mp_a",
    "x",
    "^1Harbor",
    "^",
    "dm",
    "tdm",
    "TdM",
    "ctf",
    "sd",
    "hq",
    "bel",
    "re",
    "free",
    "dm tdm",
    "{",
    "}",
    "{",
    "}",
    "\"",
    "\"",
    "\"",
    "/",
    "*",
    "//",
    "/*",
    "*/",
    " ",
    " ",
    "\t",
    "\r",
    "\n",
    "\r\n",
    "\x01",
    "\xC4",
    "\xEF\xBB\xBF",
    "\xEF",
    "\xEF\xBB",
    "\0",
    "a/b",
    "**/",
};

class Draw {
public:
    explicit Draw(std::uint32_t seed) : engine_(seed) {}
    // n must not be zero. A plain remainder is used on the engine's output, which the C++ standard
    // fixes, so a seed gives the same texts with any standard library; the standard distributions
    // do not promise that.
    std::size_t Below(std::size_t n) { return static_cast<std::size_t>(engine_() % n); }

private:
    std::mt19937 engine_;
};

std::string RandomText(Draw& draw) {
    std::string text;
    const std::size_t pieces = draw.Below(40);
    for (std::size_t k = 0; k < pieces; ++k) {
        // The run has kTokenKept - 2 to kTokenKept + 2 q's. With the fewest, the kept part ends in
        // "ma"; from kTokenKept on, it holds q's alone.
        if (draw.Below(200) == 0) {
            // Longer than what a token keeps, with a key word past the cut.
            text += std::string(ArenaParser::kTokenKept - 2 + draw.Below(5), 'q') + "map";
            continue;
        }
        const std::string_view piece = kPieces[draw.Below(std::size(kPieces))];
        // A NUL now and then, not so often that it ends most texts early.
        if (piece.size() == 1 && piece[0] == '\0' && draw.Below(4) != 0) continue;
        text += piece;
    }
    return text;
}

std::vector<TMapInfoRecord> Streamed(std::string_view text, std::size_t room, Draw& draw) {
    ArenaParser parser(room);
    // Byte by byte, in small pieces or in large ones, empty ones among them.
    const std::size_t most = std::size_t{1} << (2 * draw.Below(5));
    while (!text.empty()) {
        // The largest size is 1, 4, 16, 64 or 256, chosen once for a text. A draw of 0 hands over
        // an empty piece and leaves the text as it was, so the loop simply draws again.
        const std::size_t n = std::min(text.size(), draw.Below(most + 1));
        parser.Consume({reinterpret_cast<const std::uint8_t*>(text.data()), n});
        text.remove_prefix(n);
    }
    return parser.Finish();
}

// Backslashes are escaped as well, so an escape in the message cannot be mistaken for the text's
// own characters. The cut at 300 counts escaped characters, four for a byte like 0xC4.
std::string Shown(std::string_view text) {
    std::string s;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7F && c != '\\') {
            s += c;
        } else {
            static constexpr char kHex[] = "0123456789ABCDEF";
            s += "\\x";
            s += kHex[u >> 4];
            s += kHex[u & 15];
        }
    }
    return s.size() > 300 ? s.substr(0, 300) + "..." : s;
}

TEST(ArenaParserReference, RandomTextsInRandomPiecesReadAsTheReferenceReadsThem) {
    Draw draw(20261225);
    int failures = 0;
    // Stops after five failures, since one fault could fail thousands of texts. The text, the room
    // and the piece sizes come from one Draw in this order; adding or moving a draw changes the
    // texts that follow.
    for (int k = 0; k < 20000 && failures < 5; ++k) {
        const std::string text = RandomText(draw);
        // One round in four gets a room of 0 to 3, small enough for texts with a few blocks to
        // fill.
        const std::size_t room = draw.Below(4) == 0 ? draw.Below(4) : TMapInfo::kSlots;
        const auto expected = Reference(text, room);
        const auto got = Streamed(text, room, draw);
        if (got != expected) ++failures;
        EXPECT_EQ(got, expected) << "text " << k << ", room " << room << ": " << Shown(text);
    }
}

// The reference's own reading of a few texts, so that it is not merely
// agreeing with the parser.
TEST(ArenaParserReference, TheReferenceReadsTheRules) {
    const auto tokens = Tokens("\xEF\xBB\xBFmap\"mp_x\"{a//b\n}c/d/*x*/e\"f\rg");
    std::vector<std::string> texts;
    for (const Token& t : tokens) texts.push_back(t.text);
    EXPECT_EQ(texts,
              (std::vector<std::string>{"map", "mp_x", "{", "a", "}", "c/d", "e", "f", "g"}));
    // The map between the blocks is dropped because the text has braces. The last block counts
    // although it is not closed, and the unknown x leaves TDM set.
    EXPECT_EQ(Reference("{ map \"A\" } map \"b\" { gametype \"tdm x\" ", 65),
              (std::vector<TMapInfoRecord>{{.MapName = "a"}, {.TDM = true}}));
}

}  // namespace
}  // namespace zmi
