// The map description parser: turns the text of one ".arena" entry into the
// records of the maps it describes, while the text is being decoded.
//
// A description is a list of blocks, one map each, as the game reads it: a
// closing brace outside quotes ends a map once a key line was read for it,
// and the next key line starts the next record. Key lines outside any block
// make one last record, and a description without a key line still counts
// as one map. Within a map every line rule holds as for a single one: lines
// end at CR, LF or NUL, the first NUL ends the text, key words and codes are
// substrings in any ASCII case, a line's value is its first quoted text, and
// the last key line that sets a field wins.
//
// The text arrives in chunks and is never held whole: of each line only what
// the rules need is kept (which key words it holds, its first quoted value,
// whether a brace closed a block, and its last few bytes for a key word split
// between chunks), so memory is that value and a few bytes, whatever the
// description's size.
#pragma once

#include "mapinfo/map_info.h"
#include "zip/stream.h"

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace zmi {

class ArenaParser final : public zip::ByteSink {
public:
    // Makes at most `room` records; what comes after the last of them is not read.
    explicit ArenaParser(std::size_t room);

    // The next piece of the text, split anywhere.
    void Consume(std::span<const std::uint8_t> bytes) override;

    // The records, once the whole text has been given.
    std::vector<TMapInfoRecord> Finish();

private:
    // The longest key word, less one: what a key word split between two
    // pieces of a line can leave of itself in the first.
    static constexpr std::size_t kCarry = 7;

    // Reads a line's piece from p up to its end (CR, LF or NUL) or the
    // chunk's end, whichever comes first, and answers where it stopped.
    const char* Scan(const char* p, const char* end);
    void FindKeyAt(const char* at, const char* end, std::size_t key);
    void FindKeysAcross(const char* p, const char* end);
    void EndLine();
    // Nothing of the current line is kept yet, not even a tail that may
    // begin a key word, so its end, or that of any line like it, changes
    // nothing.
    bool Quiet() const {
        return !isMap_ && !isLongName_ && !isGameType_ && !closes_ && quotes_ == 0 &&
               tailLength_ == 0;
    }

    std::size_t room_;
    std::vector<TMapInfoRecord> records_;
    TMapInfoRecord* current_ = nullptr;  // the record of the open block, in records_
    bool madeAny_ = false;
    bool full_ = false;
    bool ended_ = false;    // a NUL, or a full table: the rest is not read
    bool afterCR_ = false;  // one LF right after a CR belongs to it

    // The current line.
    bool isMap_ = false, isLongName_ = false, isGameType_ = false, closes_ = false;
    unsigned quotes_ = 0;  // double quotes so far; the value lies between the first two
    std::string value_;
    std::array<char, kCarry> tail_{};  // the line's last bytes before the chunk
    std::size_t tailLength_ = 0;
};

}  // namespace zmi
