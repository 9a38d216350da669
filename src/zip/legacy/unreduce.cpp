// Methods 2 to 5, "reduced" with compression factor 1 to 4.
//
// Format notes (as PKWARE's APPNOTE describes the stream):
// Reducing is two stages, both undone here in one pass.
//
// The outer stage codes bytes by the byte before them. The stream opens with
// 256 follower sets, last byte value first (255 down to 0): a 6-bit count N,
// then N bytes, the values most likely to follow that byte. After that, with
// the previous byte taken as 0 at the start: if the previous byte has an empty
// set, 8 bits are the next byte; otherwise one bit chooses between 8 bits
// given plainly (1) and an index into the set (0) of B(N) bits, B(N) being
// the bits needed to write N - 1 (but at least 1).
//
// The bytes that come out of that are the input of the inner stage, a
// sliding-window copy scheme escaped by DLE (144):
//   DLE 0         a literal 144;
//   DLE V [X] Y   a copy. Length: the low 8 - factor bits of V, plus X when
//                 those bits are all ones (only then is X there), plus 3.
//                 Distance: the high factor bits of V times 256, plus Y,
//                 plus 1.
// A copy that reaches back before the first byte of output gives zeros
// there: the format takes the output as preceded by zeros, so such a copy is
// not an error.
#include "zip/legacy/bit_reader.h"
#include "zip/legacy/legacy.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace zmi::zip::legacy {
namespace {

constexpr std::uint8_t kDle = 144;

// Bits for an index into a follower set of N entries, N from 0 to 63.
constexpr std::array<std::uint8_t, 64> kIndexBits = [] {
    std::array<std::uint8_t, 64> t{};
    for (unsigned n = 1; n < t.size(); ++n) {
        std::uint8_t b = 1;
        while ((1u << b) < n) ++b;
        t[n] = b;
    }
    return t;
}();

struct Unreducer {
    Unreducer(InputStream& input, OutputSink& output, int f)
        : in(input), out(output), factor(static_cast<unsigned>(f)), lenMask(0xFFu >> factor) {}

    BitReader in;
    OutputSink& out;
    const unsigned factor;
    const unsigned lenMask;  // also the length value that says an extra byte follows

    std::array<std::uint8_t, 256> setSize{};
    std::array<std::array<std::uint8_t, 64>, 256> followers{};

    // Inner-stage state: which byte of a DLE sequence comes next.
    enum class Step { Plain, AfterDle, ExtraLength, Distance };
    Step step = Step::Plain;
    unsigned v = 0;
    std::size_t length = 0;

    bool readFollowerSets() {
        for (int c = 255; c >= 0; --c) {
            const auto n = static_cast<std::uint8_t>(in.bits(6));
            setSize[static_cast<std::size_t>(c)] = n;
            for (unsigned i = 0; i < n; ++i)
                followers[static_cast<std::size_t>(c)][i] = static_cast<std::uint8_t>(in.bits(8));
        }
        return !in.exhausted();
    }

    void expand(std::uint8_t c) {
        switch (step) {
            case Step::Plain:
                if (c == kDle)
                    step = Step::AfterDle;
                else
                    out.put(c);
                break;
            case Step::AfterDle:
                if (c == 0) {
                    out.put(kDle);
                    step = Step::Plain;
                    break;
                }
                v = c;
                length = c & lenMask;
                step = length == lenMask ? Step::ExtraLength : Step::Distance;
                break;
            case Step::ExtraLength:
                length += c;
                step = Step::Distance;
                break;
            case Step::Distance:
                out.copyBack(((v >> (8 - factor)) << 8) + c + 1, length + 3);
                step = Step::Plain;
                break;
        }
    }

    void run() {
        if (!readFollowerSets()) return;
        std::uint8_t last = 0;
        while (!out.full()) {
            const std::uint8_t n = setSize[last];
            std::uint8_t c = 0;
            if (n == 0 || in.bits(1) == 1) {
                c = static_cast<std::uint8_t>(in.bits(8));
            } else {
                const unsigned i = in.bits(kIndexBits[n]);
                if (i >= n) return;  // no encoder indexes past the set it wrote
                c = followers[last][i];
            }
            if (in.exhausted()) return;
            expand(c);
            last = c;
        }
    }
};

}  // namespace

void Unreduce(InputStream& in, OutputSink& out, int factor) {
    if (factor < 1 || factor > 4) return;
    Unreducer state(in, out, factor);
    state.run();
}

}  // namespace zmi::zip::legacy
