#include "mapinfo/arena_parser.h"

#include "mapinfo/game_types.h"
#include "mapinfo/strings.h"
#include "text/ascii.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace zmi {
namespace {

constexpr unsigned char kByteOrderMark[] = {0xEF, 0xBB, 0xBF};

unsigned char Byte(char c) {
    return static_cast<unsigned char>(c);
}

// The game's whitespace: every byte up to the space, but the NUL that ends the text.
bool IsSpace(char c) {
    return Byte(c) - 1u < 0x20u;
}

// What ends a line, or the text. Text bytes lie above all three, so the
// first compare settles most bytes.
bool EndsLine(char c) {
    return Byte(c) <= '\r' && (c == '\n' || c == '\r' || c == '\0');
}

// The first byte from p on that is `mark`, a line end or a NUL, or end: the
// long runs of plain text inside comments and quoted values, read eight
// bytes at a time while none of them may be one. In a word of eight, a byte
// below 0x0E or equal to `mark` sets its top bit in `maybe`, and a borrow
// may set one beside it too; the scan goes on from the word's first set bit
// in memory order, at or before its first such byte, checking that byte by
// itself, so no stop is passed over.
const char* SkipText(const char* p, const char* end, char mark) {
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kTops = kOnes * 0x80;
    const std::uint64_t marks = kOnes * Byte(mark);
    while (p != end) {
        if (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, sizeof word);
            const std::uint64_t same = word ^ marks;
            const std::uint64_t maybe =
                (((word - kOnes * 0x0E) & ~word) | ((same - kOnes) & ~same)) & kTops;
            if (maybe == 0) {
                p += 8;
                continue;
            }
            p += (std::endian::native == std::endian::little ? std::countr_zero(maybe)
                                                             : std::countl_zero(maybe)) /
                 8;
        }
        if (*p == mark || EndsLine(*p)) return p;
        ++p;
    }
    return end;
}

// A byte of an unquoted token: not whitespace or a NUL, not a quote or a
// brace, which start tokens of their own, nor a slash, which may start a
// comment.
bool IsWordByte(char c) {
    return Byte(c) > 0x20u && c != '"' && c != '{' && c != '}' && c != '/';
}

}  // namespace

ArenaParser::ArenaParser(std::size_t room) : room_(room), done_(room == 0) {
    records_.reserve(room);
    types_.reserve(room);
}

void ArenaParser::Keep(const char* from, const char* to) {
    // Past its first kTokenKept bytes a token is read to its end but not kept.
    const auto n = std::min(static_cast<std::size_t>(to - from), kTokenKept - tokenLength_);
    std::memcpy(token_.data() + tokenLength_, from, n);
    tokenLength_ += n;
}

void ArenaParser::Consume(std::span<const std::uint8_t> bytes) {
    const char* p = reinterpret_cast<const char*>(bytes.data());
    const char* const end = p + bytes.size();
    // Each state reads what it can of the chunk; a byte that ends it is left
    // for the next state to read, unless it belongs to what it ended.
    while (p != end && !done_) {
        switch (state_) {
            case State::kStart:
                if (Byte(*p) == kByteOrderMark[startMatched_]) {
                    ++p;
                    if (++startMatched_ == std::size(kByteOrderMark)) state_ = State::kBetween;
                } else if (startMatched_ > 0) {
                    // Not a mark after all: its bytes begin a word.
                    const auto* mark = reinterpret_cast<const char*>(kByteOrderMark);
                    Keep(mark, mark + startMatched_);
                    state_ = State::kWord;
                } else {
                    state_ = State::kBetween;
                }
                break;
            case State::kBetween: {
                while (p != end && IsSpace(*p)) ++p;
                if (p == end) break;
                tokenLength_ = 0;
                switch (const char c = *p++) {
                    case '\0': EndText(); break;
                    case '"': state_ = State::kQuoted; break;
                    case '{': OnOpen(); break;
                    case '}': OnClose(); break;
                    case '/': state_ = State::kSlash; break;
                    default:
                        Keep(c);
                        state_ = State::kWord;
                        break;
                }
                break;
            }
            case State::kWord: {
                const char* q = p;
                while (q != end && IsWordByte(*q)) ++q;
                Keep(p, q);
                p = q;
                if (p == end) break;
                if (*p == '/') {
                    ++p;
                    state_ = State::kSlash;
                } else {
                    OnToken();
                    state_ = State::kBetween;
                }
                break;
            }
            case State::kQuoted: {
                const char* const q = SkipText(p, end, '"');
                Keep(p, q);
                p = q;
                if (p == end) break;
                if (*p == '"') ++p;  // a line end or a NUL is left for what reads it
                OnToken();
                state_ = State::kBetween;
                break;
            }
            case State::kSlash:
                // A word read so far ends where a comment starts; a kept byte
                // means there is one, since every word keeps its first byte.
                if (*p == '/' || *p == '*') {
                    if (tokenLength_ > 0) OnToken();
                    state_ = *p == '/' ? State::kLineComment : State::kBlockComment;
                    ++p;
                } else {
                    Keep('/');
                    state_ = State::kWord;
                }
                break;
            case State::kLineComment:
                p = SkipText(p, end, '\n');
                if (p != end) state_ = State::kBetween;
                break;
            case State::kBlockComment:
                p = SkipText(p, end, '*');
                if (p == end) break;
                if (*p == '*') {
                    ++p;
                    state_ = State::kBlockStar;
                } else if (*p == '\0') {
                    state_ = State::kBetween;
                } else {
                    ++p;  // a line end does not end a block comment
                }
                break;
            case State::kBlockStar:
                if (*p == '/') {
                    ++p;
                    state_ = State::kBetween;
                } else if (*p == '\0') {
                    state_ = State::kBetween;
                } else {
                    if (*p != '*') state_ = State::kBlockComment;
                    ++p;
                }
                break;
        }
    }
}

std::vector<TMapInfoRecord> ArenaParser::Finish() {
    if (!done_) EndText();
    return std::move(records_);
}

void ArenaParser::EndText() {
    // The token being read ends with the text.
    switch (state_) {
        case State::kStart:
            if (startMatched_ > 0) {
                const auto* mark = reinterpret_cast<const char*>(kByteOrderMark);
                Keep(mark, mark + startMatched_);
                OnToken();
            }
            break;
        case State::kSlash: Keep('/'); [[fallthrough]];
        case State::kWord:
        case State::kQuoted: OnToken(); break;
        default: break;
    }
    state_ = State::kBetween;
    if (inBlock_ || !braces_) EndBlock();
    done_ = true;
}

void ArenaParser::OnToken() {
    if (braces_ && !inBlock_) return;
    const std::string_view token(token_.data(), tokenLength_);
    if (awaitingValue_) {
        awaitingValue_ = false;
        Apply(key_, token);
        return;
    }
    awaitingValue_ = true;
    key_ = text::EqualIgnoringCase(token, strings::SKeyMap)        ? Key::kMap
           : text::EqualIgnoringCase(token, strings::SKeyLongName) ? Key::kLongName
           : text::EqualIgnoringCase(token, strings::SKeyGameType) ? Key::kGameType
           : text::EqualIgnoringCase(token, strings::SKeyType)     ? Key::kGameType
                                                                   : Key::kOther;
}

void ArenaParser::OnOpen() {
    OnClose();
    inBlock_ = true;
}

void ArenaParser::OnClose() {
    if (inBlock_) {
        EndBlock();
    } else if (!braces_) {
        // What came before the first brace stood outside every block.
        ForgetBlock();
    }
    braces_ = true;
    inBlock_ = false;
}

void ArenaParser::EndBlock() {
    if (awaitingValue_) Apply(key_, {});
    if (holdsKey_) {
        records_.push_back(std::move(record_));
        types_.push_back(std::move(words_));
        // A full table reads no further.
        if (records_.size() == room_) done_ = true;
    }
    ForgetBlock();
}

void ArenaParser::ForgetBlock() {
    record_ = {};
    words_.clear();
    holdsKey_ = awaitingValue_ = false;
}

void ArenaParser::Apply(Key key, std::string_view value) {
    switch (key) {
        case Key::kOther: return;
        case Key::kMap: record_.MapName = text::LowerAscii(value); break;
        case Key::kLongName: record_.LongName = StripColourCodes(value); break;
        case Key::kGameType:
            for (const GameType& type : kGameTypes) record_.*type.flag = false;
            words_.clear();
            // The value's words, each a code or nothing the table knows.
            for (std::size_t at = 0; at < value.size();) {
                while (at < value.size() && IsSpace(value[at])) ++at;
                std::size_t to = at;
                while (to < value.size() && !IsSpace(value[to])) ++to;
                const std::string_view word = value.substr(at, to - at);
                if (!word.empty()) words_.emplace_back(word);
                for (const GameType& type : kGameTypes)
                    if (text::EqualIgnoringCase(word, type.code)) record_.*type.flag = true;
                at = to;
            }
            break;
    }
    holdsKey_ = true;
}

}  // namespace zmi
