// Method 6, "imploded".
//
// Format notes (as PKWARE's APPNOTE describes the stream):
// Imploding is a sliding-window copy scheme with Shannon-Fano codes. Two flag
// bits of the entry shape it: bit 1 selects an 8 KiB window (7 low distance
// bits) over a 4 KiB one (6 bits); bit 2 says literals are coded with a tree
// of their own, which also raises the shortest copy from 2 bytes to 3.
//
// The stream starts with the trees: the literal tree (256 codes, only with
// bit 2), the length tree (64) and the distance tree (64). Each is a byte
// giving the number of bytes that follow, minus 1; each of those gives a bit
// length minus 1 in its low 4 bits and how many codes in a row have it, minus
// 1, in its high 4 bits. Codes come from the lengths by sorting the symbols
// by length (stably) and handing out values from the longest code upward,
// each one the previous plus the previous code's share of the 16-bit space.
// Each code is read from the stream most significant bit first; since the
// stream is otherwise least significant bit first, the codes are matched
// bit-reversed.
//
// Then, until the output is complete: a 1 bit and a literal (its tree's code,
// or 8 plain bits without one), or a 0 bit and a copy: the low distance bits
// plainly, the distance tree's code for the high 6, the length tree's code
// (63 meaning 8 more bits are added), plus the shortest copy length. The
// distance is that value plus 1; what lies before the start of the output
// reads as zeros.
#include "zip/legacy/bit_reader.h"
#include "zip/legacy/legacy.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zmi::zip::legacy {
namespace {

constexpr unsigned kMaxCodeBits = 16;
constexpr std::uint32_t kCodeSpace = 1u << kMaxCodeBits;

// A whole-length lookup: indexed by the next maxBits bits of the stream, each
// entry holds the symbol in its low byte and its code length above. A table
// of at most 64K entries per tree is cheap to fill and saves decoding bit by
// bit.
struct Tree {
    std::vector<std::uint16_t> table;
    unsigned maxBits = 0;
};

struct Exploder {
    Exploder(InputStream& input, OutputSink& output, std::uint16_t flags)
        : in(input),
          out(output),
          literalTree((flags & 4) != 0),
          lowDistBits((flags & 2) != 0 ? 7 : 6),
          minCopy(literalTree ? 3 : 2) {}

    BitReader in;
    OutputSink& out;
    const bool literalTree;
    const unsigned lowDistBits;
    const unsigned minCopy;
    Tree literals;
    Tree lengths;
    Tree distances;

    bool readTree(Tree& tree, unsigned symbols) {
        std::array<std::uint8_t, 256> bitLen{};
        const unsigned bytes = in.bits(8) + 1;
        unsigned n = 0;
        for (unsigned i = 0; i < bytes; ++i) {
            const unsigned b = in.bits(8);
            const unsigned runLen = (b >> 4) + 1;
            if (n + runLen > symbols) return false;  // lengths for symbols the tree does not have
            for (unsigned r = 0; r < runLen; ++r)
                bitLen[n++] = static_cast<std::uint8_t>((b & 15) + 1);
        }
        if (in.exhausted()) return false;  // the tree itself was cut short
        if (n != symbols) return false;    // some symbols would have no code

        std::array<std::uint16_t, 256> order{};
        unsigned k = 0;
        for (unsigned len = 1; len <= kMaxCodeBits; ++len)
            for (unsigned s = 0; s < symbols; ++s)
                if (bitLen[s] == len) order[k++] = static_cast<std::uint16_t>(s);

        std::array<std::uint32_t, 256> code{};
        std::uint32_t next = 0;
        std::uint32_t step = 0;
        unsigned lastLen = 0;
        for (unsigned i = symbols; i-- > 0;) {
            const unsigned s = order[i];
            next += step;
            if (bitLen[s] != lastLen) {
                lastLen = bitLen[s];
                step = kCodeSpace >> lastLen;
            }
            if (next + step > kCodeSpace) return false;  // over-subscribed: codes would overlap
            code[s] = next;
        }
        if (next + step != kCodeSpace) return false;  // incomplete: some bit strings mean nothing

        tree.maxBits = 0;
        for (unsigned s = 0; s < symbols; ++s)
            if (bitLen[s] > tree.maxBits) tree.maxBits = bitLen[s];
        tree.table.assign(std::size_t{1} << tree.maxBits, 0);
        for (unsigned s = 0; s < symbols; ++s) {
            const unsigned len = bitLen[s];
            unsigned reversed = 0;
            for (unsigned j = 0; j < len; ++j)
                reversed |= ((code[s] >> (kMaxCodeBits - 1 - j)) & 1u) << j;
            const auto entry = static_cast<std::uint16_t>(s | (len << 8));
            for (std::size_t at = reversed; at < tree.table.size(); at += std::size_t{1} << len)
                tree.table[at] = entry;
        }
        return true;
    }

    unsigned decode(const Tree& tree) {
        const std::uint16_t entry = tree.table[in.peek(tree.maxBits)];
        in.skip(entry >> 8u);
        return entry & 0xFFu;
    }

    void run() {
        if (literalTree && !readTree(literals, 256)) return;
        if (!readTree(lengths, 64)) return;
        if (!readTree(distances, 64)) return;
        while (!out.full()) {
            if (in.bits(1) == 1) {
                const unsigned c = literalTree ? decode(literals) : in.bits(8);
                if (in.exhausted()) return;
                out.put(static_cast<std::uint8_t>(c));
            } else {
                const unsigned low = in.bits(lowDistBits);
                const unsigned high = decode(distances);
                std::size_t len = decode(lengths);
                if (len == 63) len += in.bits(8);
                if (in.exhausted()) return;
                out.copyBack(((std::size_t{high} << lowDistBits) | low) + 1, len + minCopy);
            }
        }
    }
};

}  // namespace

void Explode(InputStream& in, OutputSink& out, std::uint16_t flags) {
    Exploder state(in, out, flags);
    state.run();
}

}  // namespace zmi::zip::legacy
