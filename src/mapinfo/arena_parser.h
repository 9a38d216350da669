// The map description parser: turns the text of one ".arena" entry into the
// records of the maps it describes, while the text is being decoded.
//
// The text is read as the game reads it, as a stream of tokens. Whitespace
// (any byte from 0x01 to the space) separates them; a double-quoted text is
// one token, with no escapes, ending at the next quote or at the line's end
// (CR or LF); "{" and "}" are tokens of their own wherever they stand
// outside quotes; "//" outside quotes starts a comment to the line's end and
// "/*" one to the next "*/"; the first NUL ends the text. A UTF-8
// byte-order mark at its very start is passed over, as the game passes over
// such bytes before a token.
//
// Each block "{ ... }" is one map; its tokens pair up as key and value. The
// keys "map", "longname" and "gametype" are recognised in any ASCII case, and
// "type" as "gametype" is (the Quake III family's word for it),
// any other key is passed over with its value, and a later value of a key
// replaces the earlier one. A block gives a record when it holds one of the
// three keys. A description without braces is one block; in one with braces
// what stands outside every block is passed over. A brace is never a value:
// a key right before one has none (its field is set empty) and the brace
// does what it always does; "{" inside an open block ends that block and
// opens the next, and a block still open at the end of the text ends there.
//
// The text arrives in chunks and is never held whole: only the token being
// read is kept, and of that its first 4 KiB (no real name comes near), so
// memory is fixed whatever the description's size.
#pragma once

#include "mapinfo/map_info.h"
#include "zip/stream.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zmi {

class ArenaParser final : public zip::ByteSink {
public:
    // The bytes of a token that are kept; the rest of a longer one is dropped.
    static constexpr std::size_t kTokenKept = 4096;

    // Makes at most `room` records; what comes after the last of them is not read.
    explicit ArenaParser(std::size_t room);

    // The next piece of the text, split anywhere.
    void Consume(std::span<const std::uint8_t> bytes) override;

    // The records, once the whole text has been given.
    std::vector<TMapInfoRecord> Finish();
    // After Finish: for each record, the words of its game-type value as
    // written (empty where it has none), whether the flags know them or not.
    std::vector<std::vector<std::string>> TakeTypes() { return std::move(types_); }

private:
    // Where the tokenizer stands between two bytes.
    enum class State : std::uint8_t {
        kStart,         // within what may be a byte-order mark
        kBetween,       // between tokens
        kWord,          // within an unquoted token
        kQuoted,        // within a quoted token
        kSlash,         // after a "/" that may start a comment
        kLineComment,   // within a "//" comment
        kBlockComment,  // within a "/*" comment
        kBlockStar,     // within one, right after a "*"
    };
    enum class Key : std::uint8_t { kOther, kMap, kLongName, kGameType };

    void Keep(const char* from, const char* to);
    void Keep(char c) { Keep(&c, &c + 1); }
    void OnToken();
    void OnOpen();
    void OnClose();
    void EndBlock();
    void ForgetBlock();
    void Apply(Key key, std::string_view value);
    void EndText();

    std::size_t room_;
    std::vector<TMapInfoRecord> records_;
    bool done_ = false;  // a NUL, a full table or the end: nothing more is read

    State state_ = State::kStart;
    std::size_t startMatched_ = 0;  // of the byte-order mark
    std::array<char, kTokenKept> token_{};
    std::size_t tokenLength_ = 0;  // of token_ kept

    bool braces_ = false;  // the description has a brace: only blocks count
    bool inBlock_ = false;
    bool awaitingValue_ = false;                   // the last token of the block was a key
    Key key_ = Key::kOther;                        // that key
    bool holdsKey_ = false;                        // the block holds a recognised key
    TMapInfoRecord record_;                        // the block's
    std::vector<std::string> words_;               // the block's game-type words
    std::vector<std::vector<std::string>> types_;  // each record's
};

}  // namespace zmi
