// Method 1, "shrunk".
//
// Format notes (as PKWARE's APPNOTE describes the stream):
// Shrinking is LZW with codes of 9 bits at first and at most 13, packed least
// significant bit first. Codes 0 to 255 stand for those bytes; 257 to 8191
// are assigned in order, each the string of the previous code extended by the
// first byte of the current one. Code 256 never stands for data: the code that
// follows it says what to do. 1 makes all later codes one bit wider (the
// encoder decides when, unlike Unix compress); 2 is a partial clear, which
// frees every assigned code that is no other code's prefix, i.e. the leaves
// of the string tree. New codes then take the lowest free numbers again.
// There is no end code; the recorded uncompressed size ends the data.
//
// Instead of walking prefix chains we keep for each code where one copy of
// its string sits in the output and how long it is. A new string is always
// the previous code's output plus the byte right after it, so that spot is
// known at once, and the KwKwK case (a code used in the step that defines it)
// is an overlapping copy that a byte-by-byte loop gets right by itself.
#include "zip/legacy/bit_reader.h"
#include "zip/legacy/legacy.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zmi::zip::legacy {
namespace {

constexpr unsigned kControl = 256;
constexpr unsigned kFirstFree = 257;
constexpr unsigned kCodes = 8192;
constexpr unsigned kMinBits = 9;
constexpr unsigned kMaxBits = 13;
constexpr std::uint16_t kFree = 0xFFFF;

struct Unshrinker {
    Unshrinker(InputStream& input, OutputSink& output) : in(input), out(output) {}

    BitReader in;
    OutputSink& out;
    // For codes from 257: the prefix code (kFree while unassigned), and where
    // and how long the string is in the output. Entries below 257 go unused.
    std::vector<std::uint16_t> parent = std::vector<std::uint16_t>(kCodes, kFree);
    std::vector<std::size_t> pos = std::vector<std::size_t>(kCodes, 0);
    std::vector<std::size_t> len = std::vector<std::size_t>(kCodes, 0);
    std::vector<bool> isParent = std::vector<bool>(kCodes, false);
    unsigned codeBits = kMinBits;
    unsigned nextFree = kFirstFree;  // kCodes once the table is full

    void advanceNextFree() {
        while (nextFree < kCodes && parent[nextFree] != kFree) ++nextFree;
    }

    void partialClear() {
        isParent.assign(kCodes, false);
        for (unsigned c = kFirstFree; c < kCodes; ++c)
            if (parent[c] != kFree) isParent[parent[c]] = true;
        for (unsigned c = kFirstFree; c < kCodes; ++c)
            if (parent[c] != kFree && !isParent[c]) parent[c] = kFree;
        nextFree = kFirstFree;
        advanceNextFree();
    }

    // Appends n bytes found at src in the output; src lies before the end, so
    // every byte read has been written, even when the ranges overlap.
    bool copy(std::size_t src, std::size_t n) {
        const std::string& d = out.data();
        for (std::size_t k = 0; k < n; ++k)
            if (!out.put(static_cast<std::uint8_t>(d[src + k]))) return false;
        return true;
    }

    void run() {
        bool havePrev = false;
        unsigned prevCode = 0;
        std::size_t prevPos = 0;
        std::size_t prevLen = 0;
        while (!out.full()) {
            const unsigned code = in.bits(codeBits);
            if (in.exhausted()) return;
            if (code == kControl) {
                const unsigned what = in.bits(codeBits);
                if (in.exhausted()) return;
                if (what == 1) {
                    if (codeBits == kMaxBits) return;  // a 14-bit code could not name a table entry
                    ++codeBits;
                } else if (what == 2) {
                    partialClear();
                } else {
                    return;  // no encoder writes other control codes, so the data is garbage
                }
                continue;
            }

            const std::size_t at = out.data().size();
            std::size_t n = 1;
            if (code < kControl) {
                out.put(static_cast<std::uint8_t>(code));
            } else {
                std::size_t src = 0;
                if (parent[code] != kFree) {
                    src = pos[code];
                    n = len[code];
                } else if (havePrev && code == nextFree) {
                    // KwKwK: the string is the previous one plus its own first byte.
                    src = prevPos;
                    n = prevLen + 1;
                } else {
                    return;  // a code that names no string yet
                }
                if (!copy(src, n)) return;
            }

            if (havePrev && nextFree < kCodes) {
                parent[nextFree] = static_cast<std::uint16_t>(prevCode);
                pos[nextFree] = prevPos;
                len[nextFree] = prevLen + 1;
                ++nextFree;
                advanceNextFree();
            }
            havePrev = true;
            prevCode = code;
            prevPos = at;
            prevLen = n;
        }
    }
};

}  // namespace

void Unshrink(InputStream& in, OutputSink& out) {
    Unshrinker state(in, out);
    state.run();
}

}  // namespace zmi::zip::legacy
