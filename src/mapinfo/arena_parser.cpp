#include "mapinfo/arena_parser.h"

#include "mapinfo/game_types.h"
#include "mapinfo/strings.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace zmi {
namespace {

constexpr char kQuote = '"';

// Without a branch, so that the compiler can lower-case many bytes at once.
char Lower(char c) {
    const unsigned u = static_cast<unsigned char>(c);
    return static_cast<char>(u + (static_cast<unsigned>(u - 'A' < 26u) << 5));
}

bool Contains(std::string_view text, std::string_view word) {
    return text.find(word) != std::string_view::npos;
}

// The first CR, LF or NUL from p, or end: three scans of the memory rather
// than a test per byte, each only as far as the nearest so far.
const char* LineEnd(const char* p, const char* end) {
    const char* stop = end;
    for (const int c : {'\n', '\r', '\0'}) {
        if (const void* hit = std::memchr(p, c, static_cast<std::size_t>(stop - p)))
            stop = static_cast<const char*>(hit);
    }
    return stop;
}

}  // namespace

ArenaParser::ArenaParser(std::size_t room) : room_(room) {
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
        const char* stop = LineEnd(p, end);
        Segment(p, stop);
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

void ArenaParser::Segment(const char* p, const char* end) {
    if (p == end) return;
    FindKeys(p, end);
    // The first quoted value, and braces by whether they stand inside quotes.
    for (const char* q = p; q < end;) {
        if (quotes_ == 1) {
            const void* close = std::memchr(q, kQuote, static_cast<std::size_t>(end - q));
            const char* stop = close ? static_cast<const char*>(close) : end;
            value_.append(q, stop);
            q = stop;
            if (!close) break;
        }
        const auto* quote =
            static_cast<const char*>(std::memchr(q, kQuote, static_cast<std::size_t>(end - q)));
        const char* upTo = quote ? quote : end;
        // Up to the next quote, a brace stands inside quotes or outside them all alike.
        if (!closes_ && quotes_ % 2 == 0 &&
            std::memchr(q, '}', static_cast<std::size_t>(upTo - q)) != nullptr)
            closes_ = true;
        if (!quote) break;
        ++quotes_;
        q = quote + 1;
    }
}

void ArenaParser::FindKeys(const char* p, const char* end) {
    if (isMap_ && isLongName_ && isGameType_) return;
    // Lower-cased into a fixed buffer, behind the tail of the line's last piece.
    while (p < end) {
        const std::size_t n = std::min(static_cast<std::size_t>(end - p), kScratch - kCarry);
        std::memcpy(scratch_.data(), carry_.data(), carried_);
        char* out = scratch_.data() + carried_;
        for (std::size_t k = 0; k < n; ++k) out[k] = Lower(p[k]);
        const std::string_view text(scratch_.data(), carried_ + n);
        isMap_ = isMap_ || Contains(text, strings::SKeyMap);
        isLongName_ = isLongName_ || Contains(text, strings::SKeyLongName);
        isGameType_ = isGameType_ || Contains(text, strings::SKeyGameType);
        carried_ = std::min(text.size(), kCarry);
        std::memcpy(carry_.data(), text.data() + text.size() - carried_, carried_);
        p += n;
    }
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
    carried_ = 0;
    value_.clear();
}

}  // namespace zmi
