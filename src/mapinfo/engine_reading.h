// A map description read as the game's own code reads it, strictly, beside
// the listing's lenient reading (ArenaParser), and where the two part.
//
// The game skips a description of 8192 bytes or more whole. Otherwise it
// reads tokens: whitespace is every byte up to the space and, outside
// quotes, every byte from 0x80 (its bytes are signed); the first NUL ends
// the text; "//" and "/*" start comments only where a token would start; a
// quoted token runs to the next quote, across lines; a bare word runs to the
// next whitespace, braces and quotes included; tokens are cut at 1023 bytes.
// Each block must start with the token "{", or the reading stops there.
// Inside one, a key may follow line breaks but its value must be on its
// line (else it is "<NULL>", as is an empty value); "}" ends the block, and
// so does the end of the text. A key or value holding "\", ";" or '"' is
// refused; keys compare without regard to case, a later value replacing an
// earlier one; a pair that would make the block's info string 1024 bytes
// or longer is dropped. At most 1024 blocks are read in all.
#pragma once

#include "mapinfo/check.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zmi::engine {

inline constexpr std::size_t kSkippedFrom = 8192;  // a description this long is skipped
inline constexpr std::size_t kTokenMost = 1023;
inline constexpr std::size_t kInfoMost = 1023;  // of a block's info string
inline constexpr std::size_t kMostBlocks = 1024;
inline constexpr std::string_view kNoValue = "<NULL>";

// One block as the game holds it: its pairs as its info string holds them,
// oldest first. A key set again in the same letter case replaces its pair;
// in another case it stands beside it, and the newest is the one found.
struct Block {
    struct Pair {
        std::string key;
        std::string value;
        bool operator==(const Pair&) const = default;
    };
    std::size_t line = 0;  // of its "{"
    std::vector<Pair> pairs;
    // The value the game finds for `key`, in any letter case; empty for none.
    std::string_view Value(std::string_view key) const;
};

// A place where the game's reading parts from what a lenient reader would
// make of the text.
struct Departure {
    enum class Kind {
        kTooLarge,           // the whole description skipped
        kNoBrace,            // a token other than "{" where a block should start
        kTooManyBlocks,      // the blocks' limit reached
        kValueOnNextLine,    // a key whose value is not on its line
        kEmptyValue,         // an empty quoted value, read as "<NULL>"
        kEmptyKey,           // an empty quoted key, which ends the block
        kRefused,            // a key or value holding "\", ";" or '"'
        kOverflow,           // a pair beyond the block's 1023 bytes
        kBraceInWord,        // a brace within a bare word inside a block
        kBraceAsValue,       // a brace token taken for a value
        kQuotedBrace,        // a quoted brace taken for one that opens or ends a block
        kCommentInWord,      // "//" or "/*" within a bare word
        kHighByteSpace,      // a byte from 0x80 that ends a bare word
        kQuoteCrossesLines,  // a quoted token that runs past its line
        kTokenCut,           // a token longer than 1023 bytes
    };
    Kind kind;
    std::size_t line;  // counted from 1; 0 for the description as a whole
    std::string message;
    std::string map;  // the map of the block it is in, where that has one
};

struct Reading {
    std::vector<Block> blocks;
    std::vector<Departure> departures;  // in the order of the text
};

// The description `text` (all its bytes) as the game reads it, with room
// for `room` more blocks of the game's 1024.
Reading ReadAsGame(std::string_view text, std::size_t room = kMostBlocks);

// The findings "engine-reads-otherwise" of description `entry`: none when
// the game's reading gives the same maps as the listing's, otherwise each
// place where the game reads it otherwise. `room` is as for ReadAsGame, and
// is lowered by the blocks the game reads.
std::vector<check::Finding> ReadsOtherwise(std::string_view entry, std::string_view text,
                                           std::size_t& room);

}  // namespace zmi::engine
