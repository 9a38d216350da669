/*
 * Checks the Shrink, Reduce and Implode decoders in two ways. For hand-made streams, BitWriter and
 * the helpers built on it write the compressed bits one field at a time, DecoderCases pairs each
 * stream with an output cap and the expected text, and Decode runs the decoder from a MemoryInput
 * into a capped OutputSink. A damaged stream is expected to end early with the output so far, not
 * to throw. For the fixtures, ZipReader extracts one entry of an archive, and its size and zlib
 * CRC are compared with recorded values.
 */
#include "zip/legacy/legacy.h"

#include "support/test_support.h"
#include "zip/reader.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace zmi::zip::legacy {
namespace {

// Hands out a few bytes per read, so the decoders meet short reads and
// refills in the middle of a code, as with any real entry stream.
class MemoryInput : public InputStream {
public:
    explicit MemoryInput(std::string_view bytes) : bytes_(bytes) {}
    std::size_t read(std::span<std::uint8_t> buf) override {
        // Seven bytes at most, whatever the caller's buffer holds. At the end the last term is 0,
        // so the read returns 0, which marks the end of the stream.
        const std::size_t n = std::min({buf.size(), std::size_t{7}, bytes_.size() - pos_});
        std::memcpy(buf.data(), bytes_.data() + pos_, n);
        pos_ += n;
        return n;
    }

private:
    // A view only: the stream's bytes must outlive this object.
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

// Packs fields least significant bit first, as all three methods do.
class BitWriter {
public:
    // The low n bits of v, lowest first: bits(6, 3) writes 0, 1, 1, where code(6, 3) writes 1, 1,
    // 0. Returns the writer so that fields can be chained.
    BitWriter& bits(std::uint32_t v, unsigned n) {
        for (unsigned i = 0; i < n; ++i) bit((v >> i) & 1u);
        return *this;
    }
    BitWriter& zeros(unsigned n) {
        for (unsigned i = 0; i < n; ++i) bit(0);
        return *this;
    }
    // Shannon-Fano codes go into the stream most significant bit first.
    BitWriter& code(std::uint32_t v, unsigned n) {
        for (unsigned i = n; i-- > 0;) bit((v >> i) & 1u);
        return *this;
    }
    std::string str() const { return out_; }

private:
    void bit(std::uint32_t b) {
        // A new byte starts as zero at every eighth bit, so a stream that ends inside a byte is
        // padded with zero bits. Decoders may see that padding as the start of another code.
        if (count_ % 8 == 0) out_.push_back('\0');
        out_.back() = static_cast<char>(out_.back() | static_cast<char>(b << (count_ % 8)));
        ++count_;
    }
    std::string out_;
    unsigned count_ = 0;
};

using DecodeFn = void (*)(InputStream&, OutputSink&);

// Runs one decoder over a whole stream and returns what it wrote. The limit caps the output: the
// Shrink codes 'a', 257 stand for "aaa", but with a limit of 2 the result must be "aa". The sink
// is finished before the string is returned.
std::string Decode(DecodeFn decode, std::string_view stream, std::uint64_t limit) {
    std::string out;
    MemoryInput in(stream);
    StringSink collect(out);
    OutputSink sink(collect, limit, true);
    decode(in, sink);
    sink.Finish();
    return out;
}

// --- Hand-made streams ------------------------------------------------------

void Shrink(InputStream& in, OutputSink& out) {
    Unshrink(in, out);
}
// DecodeFn has no place for a method's parameter, so each wrapper fixes one; here it is the
// reduction factor, which sets how a copy's length and distance share their bits.
void Reduce1(InputStream& in, OutputSink& out) {
    Unreduce(in, out, 1);
}
// The last argument of Explode is the entry's flags: 2 selects the 8 KiB window with 7 plain
// distance bits instead of 6, and 4 adds a literal tree and raises the shortest copy from 2 bytes
// to 3.
void Explode0(InputStream& in, OutputSink& out) {
    Explode(in, out, 0);
}
void Explode2(InputStream& in, OutputSink& out) {
    Explode(in, out, 2);
}
void Explode4(InputStream& in, OutputSink& out) {
    Explode(in, out, 4);
}

// Shrink codes in runs of one width each.
struct CodeRun {
    unsigned width;
    std::vector<std::uint32_t> codes;
};
// The widths must follow what the decoder will expect: the pair 256, 1 is written at the old width
// and makes the codes after it one bit wider. That is why each run but the last ends with 256, 1
// and the next is one bit wider. At 13 bits the same pair must end the output instead.
std::string ShrinkCodes(std::initializer_list<CodeRun> runs) {
    BitWriter w;
    for (const auto& run : runs)
        for (auto c : run.codes) w.bits(c, run.width);
    return w.str();
}
std::string Shrink9(std::initializer_list<std::uint32_t> codes) {
    BitWriter w;
    for (auto c : codes) w.bits(c, 9);
    return w.str();
}

// Empty follower sets (every byte then comes as 8 plain bits), then the bytes.
std::string ReduceBytes(std::initializer_list<std::uint8_t> bytes) {
    BitWriter w;
    // One 6-bit count of zero for each of the 256 sets, 192 bytes in all, so a stream cut to 100
    // bytes ends while the sets are still being read.
    w.zeros(6 * 256);
    for (auto b : bytes) w.bits(b, 8);
    return w.str();
}

// Starts a copy in a Reduce stream. With factor 1, the low 7 bits of the next byte plus 3 are the
// length, and its top bit with the byte after it gives the distance less one. So kDle, 1, 2 copies
// 4 bytes from 3 back: after "ab" that is one zero from before the start, then "ab", then the zero
// just written.
constexpr std::uint8_t kDle = 144;

// A tree whose codes all have the same length: 16 symbols per byte.
void UniformTree(BitWriter& w, unsigned symbols, unsigned bitLen) {
    // The first byte is the number of run bytes less one. In a run byte the high four bits are the
    // number of symbols less one and the low four the code length less one: 64 symbols of 6 bits
    // become 3, then 0xF5 four times. The symbol count must be a multiple of 16.
    w.bits(symbols / 16 - 1, 8);
    for (unsigned i = 0; i < symbols / 16; ++i) w.bits(0xF0 | (bitLen - 1), 8);
}
// With equal lengths the highest symbol gets the all-zeros code.
void UniformCode(BitWriter& w, unsigned symbol, unsigned bitLen) {
    w.code((1u << bitLen) - 1 - symbol, bitLen);
}

// Explode with 6-bit length and distance codes (and 8-bit literal codes).
class Implode {
public:
    // The trees come before any data, the literal tree first and only when flag 4 is set. The
    // other two have the same shape, so their order does not show in the bytes.
    explicit Implode(std::uint16_t flags) : flags_(flags) {
        if (flags_ & 4) UniformTree(w_, 256, 8);
        UniformTree(w_, 64, 6);
        UniformTree(w_, 64, 6);
    }
    Implode& literal(std::uint8_t c) {
        w_.bits(1, 1);
        if (flags_ & 4)
            UniformCode(w_, c, 8);
        else
            w_.bits(c, 8);
        return *this;
    }
    // `dist` from 1, `lenCode` as coded (the shortest copy is added by the decoder).
    Implode& copy(unsigned dist, unsigned lenCode, unsigned extra = 0) {
        // The distance less one is split: the low bits are written plain, the rest as a code. With
        // 6 low bits, distance 70 gives 69, so 5 plain and symbol 1. The upper part must stay
        // below 64, which limits distances to 4096, or 8192 with flag 2.
        const unsigned low = (flags_ & 2) ? 7 : 6;
        w_.bits(0, 1).bits((dist - 1) & ((1u << low) - 1), low);
        UniformCode(w_, (dist - 1) >> low, 6);
        UniformCode(w_, lenCode, 6);
        // Only the highest length code is followed by an extra byte, which is added to the length:
        // with two trees, copy(1, 63, 5) yields 63 + 5 + 2 = 70 bytes. For other codes `extra` is
        // not written.
        if (lenCode == 63) w_.bits(extra, 8);
        return *this;
    }
    std::string str() const { return w_.str(); }

private:
    std::uint16_t flags_;
    BitWriter w_;
};

// Trees given byte by byte (count byte first), then a literal that must not appear.
std::string ImplodeTrees(std::initializer_list<std::vector<std::uint8_t>> trees) {
    BitWriter w;
    for (const auto& t : trees)
        for (auto b : t) w.bits(b, 8);
    w.bits(1, 1).bits('x', 8);
    return w.str();
}
// The count byte, then the same run byte repeated. Four runs of 0xF5 make a full tree of 64 codes.
// 0xF4 asks for 64 codes of 5 bits where 32 exist, 0xF6 fills only half of the 128 codes of 7
// bits, and three or five runs give 48 or 80 lengths instead of 64.
std::vector<std::uint8_t> TreeBytes(unsigned runs, std::uint8_t run) {
    std::vector<std::uint8_t> t{static_cast<std::uint8_t>(runs - 1)};
    t.insert(t.end(), runs, run);
    return t;
}
// 64 codes of 6 bits.
std::vector<std::uint8_t> GoodTree() {
    return TreeBytes(4, 0xF5);
}

// Cuts a stream short. Two good trees take 10 bytes and a plain literal 9 bits, so 12 bytes of
// "ab" hold all of 'a' and lack the last two bits of 'b'.
std::string Prefix(const std::string& s, std::size_t n) {
    return s.substr(0, n);
}

struct DecoderCase {
    // Becomes the test's name, so it must be unique and made of characters GoogleTest accepts
    // there.
    const char* name;
    DecodeFn decode;
    std::string stream;
    std::uint64_t limit;
    std::string expected;
};

// In the partial-clear cases, 'a', 'b', 257, 'c' add 257 = "ab", 258 = "ba" and 259 = "abc". The
// pair 256, 2 then frees 258 and 259 but keeps 257, because 259 was built on it. So 257 still
// gives "ab" afterwards, while 259 ends the output.
std::vector<DecoderCase> DecoderCases() {
    return {
        // Shrink.
        {"ShrinkKwKwK", Shrink, Shrink9({'a', 257}), 100, "aaa"},
        {"ShrinkCodeNotYetAssigned", Shrink, Shrink9({'a', 300, 'b'}), 100, "a"},
        {"ShrinkUnknownControlCode", Shrink, Shrink9({'a', 256, 3, 'b'}), 100, "a"},
        {"ShrinkNoCodesWiderThan13Bits", Shrink,
         ShrinkCodes({{9, {'a', 256, 1}},
                      {10, {'b', 256, 1}},
                      {11, {256, 1}},
                      {12, {256, 1}},
                      {13, {'c', 256, 1, 'd'}}}),
         100, "abc"},
        {"ShrinkPartialClearKeepsPrefixes", Shrink, Shrink9({'a', 'b', 257, 'c', 256, 2, 257}), 100,
         "ababcab"},
        {"ShrinkPartialClearFreesLeaves", Shrink, Shrink9({'a', 'b', 257, 'c', 256, 2, 259}), 100,
         "ababc"},
        // After a clear the next entry still names the freed code as prefix;
        // once that number holds "xy", the entry reads "xy" plus its byte.
        {"ShrinkPrefixRenamedAfterPartialClear", Shrink,
         Shrink9({'a', 'b', 'c', 258, 256, 2, 'x', 'y', 257}), 100, "abcbcxyxyx"},
        // The freed code is the lowest free one, so the next entry names itself.
        {"ShrinkPrefixChainThatLoops", Shrink, Shrink9({'a', 'b', 257, 256, 2, 'c', 257, 'd'}), 100,
         "ababc"},
        {"ShrinkClearsWithNothingAdded", Shrink,
         [] {
             BitWriter w;
             w.bits('a', 9);
             // The clears find no entries to free and leave 'a' as the previous code, so 'b' still
             // creates 257 = "ab" and the output is "abab".
             for (int i = 0; i < 50000; ++i) w.bits(256, 9).bits(2, 9);
             w.bits('b', 9).bits(257, 9);
             return w.str();
         }(),
         100, "abab"},
        {"ShrinkTruncatedCode", Shrink, Prefix(Shrink9({'a', 'b'}), 2), 100, "a"},
        {"ShrinkStopsAtCap", Shrink, Shrink9({'a', 257}), 2, "aa"},

        // Reduce.
        {"ReduceCopyFromBeforeStartGivesZeros", Reduce1, ReduceBytes({'a', 'b', kDle, 1, 2}), 100,
         std::string("ab\0ab\0", 6)},
        {"ReduceFollowerIndexOutsideSet", Reduce1,
         [] {
             BitWriter w;
             // The sets are stored from byte 255 down to byte 0, so 255 empty ones come first and
             // the last, for byte 0, holds x, y and z. Decoding starts as if the previous byte
             // were 0, so this set is used at once, with 2-bit indexes.
             w.zeros(6 * 255).bits(3, 6).bits('x', 8).bits('y', 8).bits('z', 8);
             w.bits(0, 1).bits(2, 2);  // 'z' from the set of byte 0
             w.bits(0, 8);             // 0, whose set is used next
             w.bits(0, 1).bits(3, 2);  // index 3 of a 3-entry set
             return w.str();
         }(),
         100, std::string("z\0", 2)},
        {"ReduceTruncatedInsideCopy", Reduce1, ReduceBytes({'a', kDle, 4}), 100, "a"},
        {"ReduceTruncatedFollowerSets", Reduce1, Prefix(ReduceBytes({'a'}), 100), 100, ""},
        {"ReduceStopsAtCap", Reduce1, ReduceBytes({'a', kDle, 4, 0}), 5, "aaaaa"},

        // Explode: the flag combinations the fixtures lack (they are all 8 KiB with three trees).
        {"Explode4KTwoTrees", Explode0,
         Implode(0).literal('a').literal('b').copy(2, 1).copy(1, 63, 5).str(), 1000,
         "ababa" + std::string(70, 'a')},
        {"Explode8KTwoTrees", Explode2, Implode(2).literal('a').literal('b').copy(2, 0).str(), 1000,
         "abab"},
        {"Explode4KThreeTrees", Explode4, Implode(4).literal('a').literal('b').copy(2, 0).str(),
         1000, "ababa"},
        {"ExplodeCopyFromBeforeStartGivesZeros", Explode0, Implode(0).literal('a').copy(3, 1).str(),
         1000, std::string("a\0\0a", 4)},
        {"ExplodeOverSubscribedTree", Explode0, ImplodeTrees({TreeBytes(4, 0xF4), GoodTree()}),
         1000, ""},
        {"ExplodeIncompleteTree", Explode0, ImplodeTrees({GoodTree(), TreeBytes(4, 0xF6)}), 1000,
         ""},
        {"ExplodeTreeWithTooFewLengths", Explode0, ImplodeTrees({TreeBytes(3, 0xF5), GoodTree()}),
         1000, ""},
        {"ExplodeTreeWithTooManyLengths", Explode0, ImplodeTrees({TreeBytes(5, 0xF5), GoodTree()}),
         1000, ""},
        {"ExplodeTruncatedTree", Explode0, Prefix(ImplodeTrees({GoodTree(), GoodTree()}), 7), 1000,
         ""},
        {"ExplodeTruncatedCode", Explode0, Prefix(Implode(0).literal('a').literal('b').str(), 12),
         1000, "a"},
        {"ExplodeStopsAtCap", Explode0, Implode(0).literal('a').copy(1, 63, 5).str(), 10,
         std::string(10, 'a')},
    };
}

class LegacyDecoder : public testing::TestWithParam<DecoderCase> {};

TEST_P(LegacyDecoder, DecodesOrStopsCleanly) {
    const DecoderCase& c = GetParam();
    EXPECT_EQ(Decode(c.decode, c.stream, c.limit), c.expected);
}

INSTANTIATE_TEST_SUITE_P(HandMade, LegacyDecoder, testing::ValuesIn(DecoderCases()),
                         [](const testing::TestParamInfo<DecoderCase>& p) {
                             return std::string(p.param.name);
                         });

// --- Archives made by other encoders ----------------------------------------

std::uint32_t Crc32(const std::string& s) {
    // Computed with zlib, not with the project's own CRC code. An empty string gives 0, as the
    // empty entries record.
    return static_cast<std::uint32_t>(crc32(crc32(0L, Z_NULL, 0),
                                            reinterpret_cast<const Bytef*>(s.data()),
                                            static_cast<uInt>(s.size())));
}

struct FixtureCase {
    const char* file;
    const char* entry;
    // CRC and size are of the extracted data, not of the packed bytes.
    std::uint32_t crc;
    std::uint64_t size;
};

// Each entry read through the archive reader, which picks the decoder by the
// entry's method and flags. Stored entries and the LZMA and BZip2 archives are
// left to the reader's own tests.
const FixtureCase kFixtureCases[] = {
    {"shrink.zip", "FIRST.TXT", 0x22957a6e, 1092},
    {"reduce.zip", "first.txt", 0x22957a6e, 1092},
    {"implode.zip", "first.txt", 0x22957a6e, 1092},
    {"hw-shrink.zip", "TESTDAT1.TXT", 0xc71a6911, 2009},
    {"hw-shrink.zip", "TESTDAT2.TXT", 0xc8ddc359, 469},
    {"hw-shrink.zip", "TESTDAT3.TXT", 0xc065e9c4, 81410},
    {"hw-reduce.zip", "TESTDAT1.TXT", 0xc71a6911, 2009},
    {"hw-reduce.zip", "TESTDAT3.TXT", 0xc065e9c4, 81410},
    {"hw-implode.zip", "TESTDAT1.TXT", 0xc71a6911, 2009},
    {"hw-implode.zip", "TESTDAT2.TXT", 0xc8ddc359, 469},
    {"hw-implode.zip", "TESTDAT3.TXT", 0xc065e9c4, 81410},
    {"za-shrink.zip", "mp_harbor.arena", 0x093d039d, 3023},
    {"za-shrink.zip", "blob.bin", 0x821e2215, 61440},
    {"za-reduce1.zip", "mp_harbor.arena", 0x093d039d, 3023},
    {"za-reduce1.zip", "blob.bin", 0x821e2215, 61440},
    {"za-reduce2.zip", "mp_harbor.arena", 0x093d039d, 3023},
    {"za-reduce2.zip", "blob.bin", 0x821e2215, 61440},
    {"za-reduce3.zip", "mp_harbor.arena", 0x093d039d, 3023},
    {"za-reduce3.zip", "blob.bin", 0x821e2215, 61440},
    {"za-reduce4.zip", "mp_harbor.arena", 0x093d039d, 3023},
    {"za-reduce4.zip", "blob.bin", 0x821e2215, 61440},
    {"za-tiny_shrink.zip", "empty.arena", 0x00000000, 0},
    {"za-tiny_shrink.zip", "one.arena", 0x8cdc1683, 1},
    {"za-tiny_reduce1.zip", "empty.arena", 0x00000000, 0},
    {"za-tiny_reduce1.zip", "one.arena", 0x8cdc1683, 1},
    {"za-tiny_reduce2.zip", "empty.arena", 0x00000000, 0},
    {"za-tiny_reduce2.zip", "one.arena", 0x8cdc1683, 1},
    {"za-tiny_reduce3.zip", "empty.arena", 0x00000000, 0},
    {"za-tiny_reduce3.zip", "one.arena", 0x8cdc1683, 1},
    {"za-tiny_reduce4.zip", "empty.arena", 0x00000000, 0},
    {"za-tiny_reduce4.zip", "one.arena", 0x8cdc1683, 1},
    {"shrink_pclear_struct.zip", "records.bin", 0x6bfa0a46, 17000},
    {"shrink_pclear_log.zip", "synth_log.bin", 0x44cf80aa, 41000},
    {"shrink_pclear_map.zip", "mp_synth01.arena", 0x269c3577, 58000},
};

class LegacyFixture : public testing::TestWithParam<FixtureCase> {};

TEST_P(LegacyFixture, MatchesRecordedCrcAndSize) {
    const FixtureCase& c = GetParam();
    const auto dir = zmi::test::FixtureDir("legacy");
    if (!dir)
        GTEST_SKIP() << "no fixtures/legacy folder beside the checkout (" ZMI_FIXTURES_DIR ")";
    ZipReader reader;
    reader.SetZipName((*dir / c.file).string());
    // The name must match exactly, case included, so that one entry is selected and index 0 below
    // is the right one.
    reader.ReadZip([&c](std::string_view name) { return name == c.entry; });
    // Fatal, because the extraction below needs an entry at index 0.
    ASSERT_EQ(reader.Count(), 1) << c.entry << " not found in " << c.file;

    std::string out;
    EXPECT_EQ(reader.UnZipToStream(0, out), 1);
    EXPECT_EQ(out.size(), c.size);
    EXPECT_EQ(Crc32(out), c.crc);
}

INSTANTIATE_TEST_SUITE_P(Legacy, LegacyFixture, testing::ValuesIn(kFixtureCases),
                         [](const testing::TestParamInfo<FixtureCase>& p) {
                             // The entry alone would repeat across archives, so the file name goes
                             // in front. GoogleTest does not take dots or dashes in a name, hence
                             // the underscores: shrink.zip with FIRST.TXT becomes
                             // shrink_zip_FIRST_TXT.
                             std::string n = std::string(p.param.file) + "_" + p.param.entry;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

}  // namespace
}  // namespace zmi::zip::legacy
