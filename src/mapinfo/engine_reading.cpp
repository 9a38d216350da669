/*
 * Reads a description strictly, as the game does, and reports where that changes the maps found.
 * Tokens splits the text, GameReader groups tokens into blocks and notes a Departure at each
 * oddity, and ReadAsGame puts the size limit and the cut at the first NUL in front of both.
 * ReadsOtherwise writes the blocks back as text for ArenaParser, so that both readings end as
 * records made by the same rules. Departures become findings only when those records differ. The
 * caller's room carries the block limit from one description to the next.
 */
#include "mapinfo/engine_reading.h"

#include "mapinfo/arena_parser.h"
#include "mapinfo/strings.h"
#include "text/ascii.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace zmi::engine {
namespace {

using Kind = Departure::Kind;

// The game's bytes are signed: those from 0x80 are below the space too.
bool IsGameSpace(char c) {
    // The cast gives the same answer where plain char is unsigned: 0xE9 becomes -23, which is
    // below 32. A NUL passes as a space too, so ReadAsGame cuts the text at the first one
    // beforehand.
    return static_cast<signed char>(c) <= ' ';
}

// With atEnd or lineBreak set there is no token. Test both before text, which is then empty, just
// as it is for a quoted "".
struct Token {
    std::string text;
    std::size_t line = 0;
    bool atEnd = false;      // none: the text ended
    bool lineBreak = false;  // none: its line ended first
    bool quoted = false;
    bool cut = false;
    bool crossesLines = false;
    bool endedByHighByte = false;
    bool holdsComment = false;
};

class Tokens {
public:
    explicit Tokens(std::string_view text) : text_(text) {}

    // With allowLineBreaks false, a token on a later line is left unread: the result says
    // lineBreak and pos_ stays on that token's first byte, so the next call returns it. After
    // `map`, a line break and `longname "X"`, longname is thus the next key and not map's value.
    Token Next(bool allowLineBreaks) {
        Token t;
        bool newLine = false;
        for (;;) {
            while (pos_ < text_.size() && IsGameSpace(text_[pos_])) {
                if (text_[pos_] == '\n') {
                    ++line_;
                    newLine = true;
                }
                ++pos_;
            }
            if (pos_ == text_.size()) {
                t.atEnd = true;
                return t;
            }
            if (newLine && !allowLineBreaks) {
                t.lineBreak = true;
                return t;
            }
            if (At(0) != '/' || (At(1) != '/' && At(1) != '*')) break;
            if (At(1) == '/') {
                while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
                // The line end is left for the whitespace loop, which counts it and sets newLine.
                continue;
            }
            // A line break inside "/* */" is no line break to the value's test.
            pos_ += 2;
            while (pos_ < text_.size() && !(At(0) == '*' && At(1) == '/')) {
                if (text_[pos_] == '\n') ++line_;
                ++pos_;
            }
            pos_ = std::min(pos_ + 2, text_.size());
        }
        // Taken before a quoted body's line breaks are counted, so a token carries the line it
        // starts on.
        t.line = line_;
        const std::size_t start = pos_;
        if (text_[pos_] == '"') {
            t.quoted = true;
            ++pos_;
            // Without a closing quote the token takes the rest of the text.
            const std::size_t close = text_.find('"', pos_);
            const std::size_t stop = close == std::string_view::npos ? text_.size() : close;
            const std::string_view body = text_.substr(pos_, stop - pos_);
            const auto breaks =
                static_cast<std::size_t>(std::count(body.begin(), body.end(), '\n'));
            line_ += breaks;
            // A lone CR sets this without advancing line_, because ArenaParser ends a quoted token
            // at either byte.
            t.crossesLines = body.find_first_of("\r\n") != std::string_view::npos;
            Keep(t, body);
            pos_ = std::min(stop + 1, text_.size());
            return t;
        }
        // The first byte is known to be no space, so it is taken untested. Quotes, braces and
        // slashes after it are ordinary bytes: `map{"x` is one word.
        do ++pos_;
        while (pos_ < text_.size() && !IsGameSpace(text_[pos_]));
        const std::string_view word = text_.substr(start, pos_ - start);
        t.endedByHighByte = pos_ < text_.size() && static_cast<unsigned char>(text_[pos_]) >= 0x80;
        t.holdsComment =
            word.find("//") != std::string_view::npos || word.find("/*") != std::string_view::npos;
        Keep(t, word);
        return t;
    }

private:
    // Gives NUL past the end, so looking ahead needs no range check at the call.
    char At(std::size_t k) const { return pos_ + k < text_.size() ? text_[pos_ + k] : '\0'; }
    static void Keep(Token& t, std::string_view bytes) {
        // A token of 1023 bytes stays whole, one of 1024 loses its last. Next moves pos_ past all
        // of it either way, so the dropped bytes do not return as another token.
        t.cut = bytes.size() > kTokenMost;
        t.text = bytes.substr(0, kTokenMost);
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t line_ = 1;
};

// A token as a message quotes it: its first bytes, control bytes made visible.
std::string Shown(std::string_view token) {
    constexpr std::size_t kMost = 40;
    std::string s = "\"";
    for (const char c : token.substr(0, kMost))
        s += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
    if (token.size() > kMost) s += "...";
    return s + '"';
}

bool IsBrace(std::string_view token) {
    return token == "{" || token == "}";
}

// Good for one Read, which moves the result out. It holds a view of the text, which must outlive
// it.
class GameReader {
public:
    explicit GameReader(std::string_view text) : tokens_(text) {}

    Reading Read(std::size_t room) {
        for (;;) {
            Token t = tokens_.Next(true);
            if (t.atEnd) break;
            // Compares the text alone, so a quoted "{" opens a block as well; ReadBlock notes it.
            if (t.text != "{") {
                NoBrace(t);
                break;
            }
            // Tested once a further block opens: with room for 2, a text of exactly two blocks
            // ends without a departure.
            if (room == 0) {
                Depart(Kind::kTooManyBlocks, t.line,
                       "the game reads no further: it reads at most 1024 blocks in all");
                break;
            }
            --room;
            ReadBlock(t);
        }
        return std::move(reading_);
    }

private:
    void NoBrace(const Token& t) {
        std::string why;
        if (t.text.empty())
            why = "an empty quoted text stands where a block should start with \"{\"";
        else if (t.text.size() > 1 && t.text.front() == '{')
            why = Shown(t.text) + " is one word to it, not a \"{\" that opens a block";
        else if (reading_.blocks.empty())
            why = "text before the first block: " + Shown(t.text);
        else
            why = "a block must start with \"{\", not " + Shown(t.text);
        Depart(Kind::kNoBrace, t.line, "the game reads no further: " + why);
    }

    void ReadBlock(const Token& open) {
        // The block's map is known only at its end, so its departures are found again by index: if
        // three stood before it and it adds two, entries 3 and 4 get the map.
        const std::size_t firstDeparture = reading_.departures.size();
        if (open.quoted)
            Depart(Kind::kQuotedBrace, open.line,
                   "the game takes the quoted \"{\" for the start of a block");
        Block block{open.line, {}};
        for (;;) {
            Token key = tokens_.Next(true);
            if (key.atEnd) break;  // the block ends with the text, and counts
            if (key.text.empty()) {
                // What follows is read as if between blocks, so a leftover key there makes Read
                // stop through NoBrace.
                Depart(Kind::kEmptyKey, key.line,
                       "the game takes the empty quoted text for the block's end");
                break;
            }
            if (key.text == "}") {
                if (key.quoted)
                    Depart(Kind::kQuotedBrace, key.line,
                           "the game takes the quoted \"}\" for the block's end");
                break;
            }
            NoteToken(key);
            Token value = tokens_.Next(false);
            if (value.atEnd || value.lineBreak) {
                Depart(Kind::kValueOnNextLine, key.line,
                       "the game gives " + Shown(key.text) + " the value <NULL>: " +
                           (value.atEnd ? "the text ends after it"
                                        : "a value must be on its key's line"));
                value.text = kNoValue;
            } else if (value.text.empty()) {
                Depart(Kind::kEmptyValue, value.line,
                       "the game reads the empty value of " + Shown(key.text) + " as <NULL>");
                value.text = kNoValue;
            } else {
                // The brace is used up as the value: after `map }` the block is still open.
                if (IsBrace(value.text))
                    Depart(Kind::kBraceAsValue, value.line,
                           "the game takes " + Shown(value.text) + " for the value of " +
                               Shown(key.text));
                NoteToken(value);
            }
            Set(block, key, value.text);
        }
        // Every departure of the block concerns its map, wherever its key stands.
        const std::string_view value = block.Value(strings::SKeyMap);
        const std::string map = value == kNoValue ? std::string() : text::LowerAscii(value);
        for (std::size_t k = firstDeparture; k < reading_.departures.size(); ++k)
            reading_.departures[k].map = map;
        reading_.blocks.push_back(std::move(block));
    }

    // Notes where a lenient reader would split or keep the token otherwise.
    void NoteToken(const Token& t) {
        const std::string shown = Shown(t.text);
        // Quoted tokens are left out because ArenaParser also takes a brace inside quotes as plain
        // text.
        if (!t.quoted && t.text.size() > 1 && t.text.find_first_of("{}") != std::string::npos)
            Depart(Kind::kBraceInWord, t.line,
                   shown + " is one word to the game: its brace neither opens nor ends a block");
        if (t.holdsComment)
            Depart(Kind::kCommentInWord, t.line,
                   shown + " is one word to the game: a comment starts only between words");
        if (t.endedByHighByte)
            Depart(Kind::kHighByteSpace, t.line,
                   "the game ends the word " + shown +
                       " at a byte from 0x80, which it takes for a space");
        if (t.crossesLines)
            Depart(Kind::kQuoteCrossesLines, t.line,
                   "the game reads the quoted text " + shown + " on past its line's end");
        if (t.cut) Depart(Kind::kTokenCut, t.line, "the game cuts " + shown + " at 1023 bytes");
    }

    // A refused pair returns before the erase and leaves an older pair of its key in place; one
    // dropped for length has already removed it.
    void Set(Block& block, const Token& key, const std::string& value) {
        for (const char c : {'\\', ';', '"'}) {
            const bool inKey = key.text.find(c) != std::string::npos;
            if (!inKey && value.find(c) == std::string::npos) continue;
            Depart(Kind::kRefused, key.line,
                   "the game refuses " + Shown(key.text) + ": its " + (inKey ? "key" : "value") +
                       " holds '" + c + "'");
            return;
        }
        auto& pairs = block.pairs;
        // A pair of the same key in the same letter case gives way to the new one.
        std::erase_if(pairs, [&key](const Block::Pair& p) { return p.key == key.text; });
        std::size_t held = 0;
        // A pair costs two bytes beside its key and value: map with q3dm1 takes 2 + 3 + 5 = 10.
        for (const Block::Pair& p : pairs) held += 2 + p.key.size() + p.value.size();
        const std::size_t length = 2 + key.text.size() + value.size();
        // A pair too long for the info string by itself is cut to fit, when
        // there is room for it and its key: the game prints it cut first.
        const bool cut = length > kInfoMost;
        // A cut pair counts as the full 1023 bytes, so it fits only where no other pair is held.
        // The second test lets through keys of at most 1020 bytes, which leaves at least one byte
        // of value and keeps the subtraction below from wrapping.
        if (std::min(length, kInfoMost) + held > kInfoMost ||
            (cut && key.text.size() + 2 >= kInfoMost)) {
            Depart(
                Kind::kOverflow, key.line,
                "the game drops " + Shown(key.text) + ": the block's pairs would pass 1023 bytes");
            return;
        }
        if (cut) {
            Depart(Kind::kOverflow, key.line,
                   "the game cuts the value of " + Shown(key.text) + " to fit 1023 bytes");
            pairs.push_back({key.text, value.substr(0, kInfoMost - 2 - key.text.size())});
            return;
        }
        pairs.push_back({key.text, value});
    }

    // The map is left empty for ReadBlock to fill in, so a departure outside a block names none.
    void Depart(Kind kind, std::size_t line, std::string message) {
        reading_.departures.push_back({kind, line, std::move(message), {}});
    }

    Tokens tokens_;
    Reading reading_;
};

// The records the listing's parser makes of a text.
std::vector<TMapInfoRecord> ListingRecords(std::string_view text, std::size_t room) {
    ArenaParser parser(room);
    parser.Consume({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    return parser.Finish();
}

// The record the listing would make of a block with the game's pairs, by
// the listing's own rules: each pair quoted on a line of its own (a value
// cannot hold a quote, but may a line break, which the listing never keeps).
std::optional<TMapInfoRecord> RecordOf(const Block& block) {
    std::string text = "{\n";
    const auto Quote = [&text](std::string_view part) {
        text += '"';
        for (const char c : part) text += c == '\n' || c == '\r' ? ' ' : c;
        text += '"';
    };
    // Written oldest first: where a key stands in two letter cases, ArenaParser lets the later
    // value win, the same one Block::Value finds.
    for (const Block::Pair& pair : block.pairs) {
        Quote(pair.key);
        text += ' ';
        Quote(pair.value);
        text += '\n';
    }
    text += "}\n";
    auto records = ListingRecords(text, 1);
    // No pair had a key that ArenaParser recognises.
    if (records.empty()) return std::nullopt;
    return std::move(records.front());
}

std::string Names(const std::vector<TMapInfoRecord>& records) {
    if (records.empty()) return "no map";
    std::string s;
    for (const TMapInfoRecord& r : records) s += (s.empty() ? "" : ", ") + Shown(r.MapName);
    return s;
}

}  // namespace

// The view points into this block's pairs and is good only while they stay unchanged.
std::string_view Block::Value(std::string_view key) const {
    // The newest first, as the game's search of its info string finds it.
    for (auto p = pairs.rbegin(); p != pairs.rend(); ++p)
        if (text::EqualIgnoringCase(p->key, key)) return p->value;
    return {};
}

Reading ReadAsGame(std::string_view text, std::size_t room) {
    // Bytes after a NUL count too, so this comes before the cut: 8191 bytes are read, 8192 are
    // not.
    if (text.size() >= kSkippedFrom) {
        Reading skipped;
        skipped.departures.push_back({Kind::kTooLarge,
                                      0,
                                      "the game skips the whole description: it holds " +
                                          std::to_string(text.size()) +
                                          " bytes, and the game reads none of 8192 bytes or more",
                                      {}});
        return skipped;
    }
    return GameReader(text.substr(0, text.find('\0'))).Read(room);
}

std::vector<check::Finding> ReadsOtherwise(std::string_view entry, std::string_view text,
                                           std::size_t& room) {
    const Reading game = ReadAsGame(text, room);
    // A block that yields no record uses up room as well.
    room -= std::min(room, game.blocks.size());
    std::vector<TMapInfoRecord> read;
    std::vector<std::size_t> lines;
    for (const Block& block : game.blocks)
        if (auto record = RecordOf(block)) {
            // Both lists grow together, so lines[k] is where the block behind read[k] opens.
            read.push_back(std::move(*record));
            lines.push_back(block.line);
        }
    // One more than the game can read, so that a listing of more always differs.
    const auto listed = ListingRecords(text, kMostBlocks + 1);
    // Departures that change no record end here, such as a refused pair whose key the listing
    // passes over anyway.
    if (listed == read) return {};

    std::vector<check::Finding> findings;
    const auto Add = [&](std::string map, std::size_t line, const std::string& message) {
        findings.push_back(
            {std::string(entry), std::move(map), check::Problem::kEngineReadsOtherwise,
             (line ? "line " + std::to_string(line) + ": " : std::string()) + message, line});
    };
    for (const Departure& d : game.departures) Add(d.map, d.line, d.message);
    if (findings.empty()) {
        // Nothing above explains it: say at least which maps each reading finds.
        const auto at = static_cast<std::size_t>(
            std::mismatch(read.begin(), read.end(), listed.begin(), listed.end()).first -
            read.begin());
        Add(at < read.size() ? read[at].MapName : std::string(), at < lines.size() ? lines[at] : 0,
            "the game reads " + Names(read) + " where the listing shows " + Names(listed));
    }
    return findings;
}

}  // namespace zmi::engine
