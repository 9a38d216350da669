// Method 1, "shrunk".
//
// Format notes (as PKWARE's APPNOTE describes the stream):
// Shrinking is LZW with codes of 9 bits at first and at most 13, packed least
// significant bit first. Codes 0 to 255 stand for those bytes; 257 to 8191
// are assigned as they free up, lowest number first, each naming a prefix
// code and the byte that extends it. Code 256 never stands for data: the code
// that follows it says what to do. 1 makes all later codes one bit wider (the
// encoder decides when, unlike Unix compress); 2 is a partial clear, which
// frees every assigned code that is no other code's prefix, i.e. the leaves
// of the string tree. There is no end code; the recorded uncompressed size
// ends the data.
//
// A code's string is its prefix code's string as that prefix stands when the
// code is used, not as it stood when the code was defined: the code sent just
// before a partial clear is usually a leaf, so the clear frees it while the
// entry that the next code defines still names it as prefix, and once its
// number is given to a new string, every string built on it changes too. So
// strings are walked from the table on every use rather than remembered by
// where they once stood in the output. Only corrupt data makes a chain loop
// or pass through a free code; either ends the entry.
//
// A partial clear costs what it frees: the leaves are kept in a list as codes
// gain and lose children, and free numbers in a min-heap, so the work stays
// proportional to the input and output however the control codes are mixed.
#include "zip/legacy/bit_reader.h"
#include "zip/legacy/legacy.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <queue>
#include <vector>

namespace zmi::zip::legacy {
namespace {

constexpr unsigned kControl = 256;
constexpr unsigned kFirstFree = 257;
constexpr unsigned kCodes = 8192;
constexpr unsigned kMinBits = 9;
constexpr unsigned kMaxBits = 13;
constexpr std::uint16_t kFree = 0xFFFF;
constexpr std::uint16_t kNotLeaf = 0xFFFF;

// A string of at most one byte per code, written from the back as a prefix
// chain is walked from its last byte to its first.
struct StringBuffer {
    std::array<std::uint8_t, kCodes + 1> bytes{};
    std::size_t start = bytes.size();

    const std::uint8_t* data() const { return bytes.data() + start; }
    std::size_t size() const { return bytes.size() - start; }
};

struct Unshrinker {
    Unshrinker(InputStream& input, OutputSink& output) : in(input), out(output) {
        for (unsigned c = kFirstFree; c < kCodes; ++c)
            freeCodes.push(static_cast<std::uint16_t>(c));
    }

    BitReader in;
    OutputSink& out;
    // For codes from 257: the prefix code (kFree while unassigned), the last
    // byte of the string, how many assigned codes name it as prefix, and its
    // place in `leaves` (kNotLeaf when it is none). Entries below 257 go unused.
    std::vector<std::uint16_t> parent = std::vector<std::uint16_t>(kCodes, kFree);
    std::vector<std::uint8_t> last = std::vector<std::uint8_t>(kCodes, 0);
    std::vector<std::uint16_t> children = std::vector<std::uint16_t>(kCodes, 0);
    std::vector<std::uint16_t> leafAt = std::vector<std::uint16_t>(kCodes, kNotLeaf);
    std::vector<std::uint16_t> leaves;
    std::priority_queue<std::uint16_t, std::vector<std::uint16_t>, std::greater<>> freeCodes;
    unsigned codeBits = kMinBits;

    // The previous code's string and the current one's; swapped each step.
    std::array<StringBuffer, 2> strings{};
    std::size_t current = 0;

    bool assigned(unsigned c) const { return parent[c] != kFree; }
    unsigned nextFree() const { return freeCodes.empty() ? kCodes : freeCodes.top(); }

    void addLeaf(std::uint16_t c) {
        leafAt[c] = static_cast<std::uint16_t>(leaves.size());
        leaves.push_back(c);
    }
    void removeLeaf(std::uint16_t c) {
        const std::uint16_t at = leafAt[c];
        if (at == kNotLeaf) return;
        const std::uint16_t moved = leaves.back();
        leaves[at] = moved;
        leafAt[moved] = at;
        leaves.pop_back();
        leafAt[c] = kNotLeaf;
    }

    // Frees the codes that are leaves now; their prefixes that become leaves
    // by it stay until the next clear.
    void partialClear() {
        std::vector<std::uint16_t> freed;
        freed.swap(leaves);
        for (const std::uint16_t c : freed) {
            leafAt[c] = kNotLeaf;
            const std::uint16_t p = parent[c];
            parent[c] = kFree;
            freeCodes.push(c);
            if (p < kFirstFree) continue;
            if (--children[p] == 0 && assigned(p)) addLeaf(p);
        }
    }

    // The next free number takes the string of `prefix` extended by `byte`.
    void define(unsigned prefix, std::uint8_t byte) {
        if (freeCodes.empty()) return;
        const std::uint16_t c = freeCodes.top();
        freeCodes.pop();
        parent[c] = static_cast<std::uint16_t>(prefix);
        last[c] = byte;
        if (prefix >= kFirstFree && children[prefix]++ == 0)
            removeLeaf(static_cast<std::uint16_t>(prefix));
        // A number freed while an entry still named it as prefix is reassigned
        // with that child already in place.
        if (children[c] == 0) addLeaf(c);
    }

    // Walks the chain of an assigned code into `s`; false for a chain that
    // loops or passes through a free code.
    bool walk(unsigned code, StringBuffer& s) {
        s.start = s.bytes.size();
        while (code >= kFirstFree) {
            if (!assigned(code) || s.start == 1) return false;
            s.bytes[--s.start] = last[code];
            code = parent[code];
        }
        if (code == kControl) return false;
        s.bytes[--s.start] = static_cast<std::uint8_t>(code);
        return true;
    }

    void run() {
        bool havePrev = false;
        unsigned prevCode = 0;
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

            const StringBuffer& prev = strings[current];
            StringBuffer& s = strings[current ^ 1];
            if (code < kFirstFree || assigned(code)) {
                if (!walk(code, s)) return;
            } else if (havePrev && code == nextFree() && prev.size() < s.bytes.size()) {
                // KwKwK: the code being defined now, the previous string plus its own first byte.
                s.start = s.bytes.size() - prev.size() - 1;
                std::copy(prev.data(), prev.data() + prev.size(),
                          s.bytes.begin() + static_cast<std::ptrdiff_t>(s.start));
                s.bytes.back() = *prev.data();
            } else {
                return;  // a code that names no string yet
            }
            if (out.write(s.data(), s.size()) < s.size()) return;

            if (havePrev) define(prevCode, *s.data());
            havePrev = true;
            prevCode = code;
            current ^= 1;
        }
    }
};

}  // namespace

void Unshrink(InputStream& in, OutputSink& out) {
    // The tables are larger than a thread's stack should carry.
    const auto state = std::make_unique<Unshrinker>(in, out);
    state->run();
}

}  // namespace zmi::zip::legacy
