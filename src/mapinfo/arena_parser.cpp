#include "mapinfo/arena_parser.h"

#include "mapinfo/game_types.h"
#include "mapinfo/strings.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace zmi {
namespace {

constexpr char kQuote = '"';
constexpr std::string_view kKeys[] = {strings::SKeyMap, strings::SKeyLongName,
                                      strings::SKeyGameType};

// Without a branch, so that the compiler can lower-case many bytes at once.
constexpr char Lower(char c) {
    const unsigned u = static_cast<unsigned char>(c);
    return static_cast<char>(u + (static_cast<unsigned>(u - 'A' < 26u) << 5));
}

bool Contains(std::string_view text, std::string_view word) {
    return text.find(word) != std::string_view::npos;
}

// What a byte means to the line rules: most mean nothing; the first letter
// of a key word (in either case; each names its one key word), the quote,
// the closing brace and the line ends stop the scan. NextStop finds them
// sixteen bytes at a time, and by this table at a chunk's last bytes.
enum ByteClass : std::uint8_t { kPlain = 0, kLineEnd, kQuoteMark, kCloseBrace, kKeyStart };
constexpr std::array<std::uint8_t, 256> kClasses = [] {
    std::array<std::uint8_t, 256> classes{};
    for (std::size_t k = 0; k < std::size(kKeys); ++k) {
        const auto first = static_cast<unsigned char>(kKeys[k].front());
        classes[first] = static_cast<std::uint8_t>(kKeyStart + k);
        if (first >= 'a' && first <= 'z') classes[first - 'a' + 'A'] = classes[first];
    }
    classes['\n'] = classes['\r'] = classes['\0'] = kLineEnd;
    classes[static_cast<unsigned char>(kQuote)] = kQuoteMark;
    classes['}'] = kCloseBrace;
    return classes;
}();
constexpr bool KeysStartApart() {
    for (std::size_t a = 0; a < std::size(kKeys); ++a)
        for (std::size_t b = a + 1; b < std::size(kKeys); ++b)
            if (Lower(kKeys[a].front()) == Lower(kKeys[b].front())) return false;
    return true;
}
static_assert(KeysStartApart(), "a stop names one key word");

constexpr std::size_t kLongestKey = [] {
    std::size_t longest = 0;
    for (const std::string_view key : kKeys) longest = std::max(longest, key.size());
    return longest;
}();
static_assert(kLongestKey <= 8, "a key word is matched in one 64-bit word");

// Each key word as eight bytes compared at once: the letters of a byte
// differ only in its 0x20 bit, so a byte with that bit set and then equal to
// a lower-case letter was that letter in either case.
struct KeyWord {
    std::uint64_t want = 0;
    std::uint64_t care = 0;
};
constexpr std::array<KeyWord, std::size(kKeys)> kKeyWords = [] {
    std::array<KeyWord, std::size(kKeys)> words{};
    for (std::size_t k = 0; k < std::size(kKeys); ++k) {
        for (std::size_t i = 0; i < kKeys[k].size(); ++i) {
            words[k].want |= std::uint64_t{static_cast<unsigned char>(kKeys[k][i])} << (8 * i);
            words[k].care |= std::uint64_t{0xFF} << (8 * i);
        }
    }
    return words;
}();
constexpr bool KeysAreLetters() {
    for (const std::string_view key : kKeys)
        for (const char c : key)
            if (c < 'a' || c > 'z') return false;
    return true;
}
static_assert(KeysAreLetters(), "a key word is matched by its letters' case bit");
constexpr std::uint64_t kCaseBits = 0x2020202020202020;

std::uint8_t ClassOf(char c) {
    return kClasses[static_cast<unsigned char>(c)];
}

// Sixteen bytes at a time, in the compiler's portable vectors: SSE2 where
// there is SSE2, plain words elsewhere.
using Bytes = unsigned char __attribute__((vector_size(16)));
constexpr std::size_t kWidth = sizeof(Bytes);

// Where the first of sixteen lanes that is set stands, or kWidth. (Vectors
// neither enter nor leave a function: without SSE their passing is no ABI.)
std::size_t FirstSet(const std::uint64_t (&half)[2]) {
    if (half[0] != 0) return static_cast<std::size_t>(std::countr_zero(half[0])) / 8;
    if (half[1] != 0) return 8 + static_cast<std::size_t>(std::countr_zero(half[1])) / 8;
    return kWidth;
}

// Of the lanes v read at q, those that hold a NUL, a quote or a closing
// brace, or whose letter and the next begin a key word (in any case). By
// reference: a vector by value would change the ABI where the target has
// no SSE (i686), which GCC warns of.
inline void Marks(const char* q, const Bytes& v, Bytes& marks) {
    Bytes next;
    std::memcpy(&next, q + 1, sizeof next);
    const Bytes lower = v | 0x20;
    next |= 0x20;
    marks = (v == 0) | (v == kQuote) | (v == '}');
    for (const std::string_view key : kKeys)
        marks |= (lower == static_cast<unsigned char>(key[0])) &
                 (next == static_cast<unsigned char>(key[1]));
}

// The first byte from q on that the scan must look at, or end. In the vector
// part a letter stops it only where the next letter goes on with a key word
// too (in prose most of these letters start none); at the chunk's last bytes
// every first letter stops it, and the key word is checked there.
const char* NextStop(const char* q, const char* end) {
    static_assert(std::endian::native == std::endian::little, "lanes are read as words");
    while (static_cast<std::size_t>(end - q) > kWidth) {
        Bytes v;
        std::memcpy(&v, q, sizeof v);
        Bytes stop;
        Marks(q, v, stop);
        stop |= (v == '\n') | (v == '\r');
        std::uint64_t half[2];
        std::memcpy(half, &stop, sizeof half);
        const std::size_t at = FirstSet(half);
        if (at < kWidth) return q + at;
        q += kWidth;
    }
    while (q < end && ClassOf(*q) == kPlain) ++q;
    return q;
}

// Whether key word k (lower case) starts at `at`, in any ASCII case, within `end`.
bool KeyAt(const char* at, const char* end, std::size_t k) {
    const auto left = static_cast<std::size_t>(end - at);
    if (left >= 8) {
        std::uint64_t word = 0;
        for (std::size_t i = 0; i < 8; ++i)
            word |= std::uint64_t{static_cast<unsigned char>(at[i])} << (8 * i);
        return ((word | kCaseBits) & kKeyWords[k].care) == kKeyWords[k].want;
    }
    const std::string_view key = kKeys[k];
    if (left < key.size()) return false;
    for (std::size_t i = 0; i < key.size(); ++i)
        if (Lower(at[i]) != key[i]) return false;
    return true;
}

// The first byte from q on that a line with nothing kept of it yet must be
// read for: a NUL, a quote, a closing brace or a key word, within NextStop's
// vector part, or where that part ends. The bytes before it, line ends among
// them, leave no trace, so a long description of comment lines is read with
// no stop at each line; and its letter pairs that begin no key word are
// checked here, where they do not end the scan.
const char* NextMark(const char* q, const char* end) {
    while (static_cast<std::size_t>(end - q) > kWidth) {
        Bytes v;
        std::memcpy(&v, q, sizeof v);
        Bytes marks;
        Marks(q, v, marks);
        std::uint64_t half[2];
        std::memcpy(half, &marks, sizeof half);
        for (std::size_t at = FirstSet(half); at < kWidth; at = FirstSet(half)) {
            const std::uint8_t what = ClassOf(q[at]);
            if (what < kKeyStart || KeyAt(q + at, end, what - kKeyStart)) return q + at;
            half[at / 8] &= ~(std::uint64_t{0xFF} << (8 * (at % 8)));
        }
        q += kWidth;
    }
    return q;
}

}  // namespace

ArenaParser::ArenaParser(std::size_t room) : room_(room) {
    static_assert(kCarry + 1 == kLongestKey);
    static_assert(std::size(kKeys) == 3, "one flag per key word");
    // No record moves while the parser points at one.
    records_.reserve(room);
}

void ArenaParser::Consume(std::span<const std::uint8_t> bytes) {
    const char* p = reinterpret_cast<const char*>(bytes.data());
    const char* const end = p + bytes.size();
    while (p < end && !ended_) {
        if (afterCR_) {
            afterCR_ = false;
            if (*p == '\n') {
                ++p;
                continue;
            }
        }
        if (Quiet()) {
            // An LF left at the mark after a CR only ends one more empty line.
            if (const char* past = NextMark(p, end); past != p) {
                p = past;
                continue;
            }
        }
        const char* stop = Scan(p, end);
        if (stop == end) break;
        const char c = *stop;
        EndLine();
        if (c == '\0') ended_ = true;  // the first NUL ends the text
        afterCR_ = c == '\r';
        p = stop + 1;
    }
}

std::vector<TMapInfoRecord> ArenaParser::Finish() {
    if (!ended_) EndLine();
    if (!madeAny_ && room_ > 0) records_.emplace_back();
    return std::move(records_);
}

const char* ArenaParser::Scan(const char* p, const char* end) {
    if (tailLength_ > 0) FindKeysAcross(p, end);
    // The first quoted value, and braces by whether they stand inside quotes.
    const char* valueFrom = quotes_ == 1 ? p : nullptr;
    const char* q = p;
    for (;; ++q) {
        q = NextStop(q, end);
        if (q == end) break;
        const std::uint8_t what = ClassOf(*q);
        if (what == kLineEnd) break;
        if (what >= kKeyStart) {
            FindKeyAt(q, end, what - kKeyStart);
        } else if (what == kQuoteMark) {
            if (++quotes_ == 1) {
                valueFrom = q + 1;
            } else if (quotes_ == 2) {
                value_.append(valueFrom, q);
                valueFrom = nullptr;
            }
        } else if (quotes_ % 2 == 0) {
            closes_ = true;  // a closing brace outside quotes
        }
    }
    if (valueFrom) value_.append(valueFrom, q);
    if (q == end) {
        // The line goes on in the next chunk: its last bytes may begin a key word.
        const std::size_t piece = static_cast<std::size_t>(end - p);
        if (piece >= kCarry) {
            std::memcpy(tail_.data(), end - kCarry, kCarry);
            tailLength_ = kCarry;
        } else {
            const std::size_t keep = std::min(tailLength_, kCarry - piece);
            std::memmove(tail_.data(), tail_.data() + tailLength_ - keep, keep);
            std::memcpy(tail_.data() + keep, p, piece);
            tailLength_ = keep + piece;
        }
    }
    return q;
}

void ArenaParser::FindKeyAt(const char* at, const char* end, std::size_t k) {
    bool* const found[] = {&isMap_, &isLongName_, &isGameType_};
    static_assert(std::size(found) == std::size(kKeys));
    if (!*found[k] && KeyAt(at, end, k)) *found[k] = true;
}

void ArenaParser::FindKeysAcross(const char* p, const char* end) {
    // A key word that starts in the line's tail and ends in this chunk: the
    // tail and the chunk's first bytes side by side. A line end among those
    // bytes matches no key word, so they need not stop at it.
    std::array<char, 2 * kCarry> joined{};
    const std::size_t head = std::min(static_cast<std::size_t>(end - p), kCarry);
    std::memcpy(joined.data(), tail_.data(), tailLength_);
    std::memcpy(joined.data() + tailLength_, p, head);
    const char* const joinedEnd = joined.data() + tailLength_ + head;
    for (std::size_t k = 0; k < tailLength_; ++k)
        if (const std::uint8_t what = ClassOf(joined[k]); what >= kKeyStart)
            FindKeyAt(joined.data() + k, joinedEnd, what - kKeyStart);
}

void ArenaParser::EndLine() {
    // Without its closing quote there is no value.
    if (quotes_ < 2) value_.clear();
    if ((isMap_ || isLongName_ || isGameType_) && !full_) {
        if (!current_) {
            if (records_.size() == room_) {
                // A full table reads no further blocks.
                full_ = true;
                ended_ = true;
            } else {
                current_ = &records_.emplace_back();
                madeAny_ = true;
            }
        }
        if (current_) {
            // Lower-casing changes no quote, so the lower-cased line's value
            // is the value lower-cased.
            const std::string lower = isMap_ || isGameType_ ? LowerAscii(value_) : std::string();
            if (isMap_) current_->MapName = lower;
            if (isLongName_) current_->LongName = StripColourCodes(value_);
            if (isGameType_)
                for (const GameType& type : kGameTypes)
                    current_->*type.flag = Contains(lower, type.code);
        }
    }
    if (current_ && closes_) current_ = nullptr;
    isMap_ = isLongName_ = isGameType_ = closes_ = false;
    quotes_ = 0;
    tailLength_ = 0;
    value_.clear();
}

}  // namespace zmi
