// Writes the starting corpus of each fuzz target into DIR/<target>:
// - fuzz_map_info: a few small archives that reach every path of the reader;
// - fuzz_legacy: small hand-made streams for every decoder and its choices.
// Given the folder of the legacy fixture archives, it also reads each of their
// entries in place and adds its compressed data to both: for the table, in an
// archive whose entries are renamed as map descriptions (the table reads no
// other entry); for the decoders, as it is. The fixtures themselves are never
// copied; what comes of them lives only in the build folder.
#include "legacy_input.h"
#include "zip/format.h"
#include "zip_writer.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using zmi::fuzz::DecoderIndex;
using zmi::fuzz::kTrickle;
using zmi::fuzz::LegacyInput;

void Write(const fs::path& dir, const std::string& name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Fields least significant bit first, as all three methods pack them.
class BitWriter {
public:
    void Bits(std::uint32_t value, unsigned n) {
        for (unsigned i = 0; i < n; ++i) Bit((value >> i) & 1);
    }
    // Implode's tree codes, which are sent most significant bit first.
    void Code(std::uint32_t value, unsigned n) {
        for (unsigned i = n; i-- > 0;) Bit((value >> i) & 1);
    }
    std::string Finish() const { return bytes_; }

private:
    void Bit(std::uint32_t bit) {
        if (count_ % 8 == 0) bytes_ += '\0';
        bytes_.back() = static_cast<char>(bytes_.back() | bit << (count_ % 8));
        ++count_;
    }
    std::string bytes_;
    unsigned count_ = 0;
};

std::uint8_t Selector(std::uint16_t method, std::uint16_t flags) {
    return *DecoderIndex(method, flags);
}

constexpr unsigned kShrinkControl = 256;

// Codes as a shrinking encoder sends them: 9 bits wide at first, one bit more
// after each control code 1.
std::string Shrunk(const std::vector<unsigned>& codes) {
    BitWriter w;
    unsigned bits = 9;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        w.Bits(codes[i], bits);
        if (i > 0 && codes[i - 1] == kShrinkControl && codes[i] == 1) ++bits;
    }
    return w.Finish();
}

// The decoder's states and its ends on corrupt data, each from a few codes.
struct ShrinkSeed {
    const char* name;
    std::vector<unsigned> codes;
};

std::vector<ShrinkSeed> ShrinkSeeds() {
    constexpr unsigned c = kShrinkControl;
    std::vector<unsigned> clears;
    for (int i = 0; i < 64; ++i) clears.insert(clears.end(), {c, 2});
    std::vector<unsigned> full = {c, 1, c, 1, c, 1, c, 1};
    for (unsigned i = 0; i < 8000; ++i) full.push_back('a' + i % 26);
    full.insert(full.end(), {8191, c, 2, 'z', 257, 300});
    return {
        // Literals, a code used in the step that defines it, wider codes and
        // a partial clear.
        {"shrink", {'a', 'b', 257, 259, 'c', 258, c, 1, 'd', 261, 262, 'a', c, 2, 'e', 257, 258}},
        // The clear frees 258, the code just sent; the next entry takes its
        // number and names it as its own prefix, a chain that loops.
        {"shrink-loop", {'a', 'b', 257, 258, c, 2, 'c', 258}},
        // The clear frees 259, the code just sent, but a lower number goes to
        // the next entry, whose prefix is then a free code.
        {"shrink-freed-prefix", {'a', 'b', 'c', 259, c, 2, 'd', 257}},
        // A control code with no meaning, one cut off, and codes that name
        // nothing, first and later.
        {"shrink-bad-control", {'a', c, 3, 'b'}},
        {"shrink-cut-control", {'a', c}},
        {"shrink-unassigned-first", {257, 'a'}},
        {"shrink-unassigned", {'a', 400}},
        // Widened to 13 bits, then once more.
        {"shrink-widest", {c, 1, c, 1, c, 1, c, 1, 'a', 'b', 257, c, 1, 'c'}},
        // Control codes and nothing else: clears of a table that gained nothing.
        {"shrink-clears", clears},
        // A full table at the widest codes, its last code, a clear of the
        // full table and codes after it.
        {"shrink-full", full},
    };
}

// Follower sets for byte 0 and for 'a' only, then bytes through them and
// plainly, a literal DLE, a copy within the output, and one long enough to
// need the extra length byte that reaches before the output's start.
std::string ReduceStream(int factor) {
    constexpr unsigned kDle = 144;
    BitWriter w;
    for (int c = 255; c >= 0; --c) {
        const std::string set = c == 'a' ? "bc" : c == 0 ? "a" : "";
        w.Bits(static_cast<std::uint32_t>(set.size()), 6);
        for (const char f : set) w.Bits(static_cast<std::uint8_t>(f), 8);
    }
    std::vector<unsigned> bytes = {'a', 'b', 'x', kDle, 0, 'y'};
    const unsigned lenMask = 0xFFu >> factor;
    bytes.insert(bytes.end(), {kDle, 2, 1});
    bytes.insert(bytes.end(), {kDle, lenMask | 1u << (8 - factor), 9, 3});
    std::vector<std::uint8_t> sets(256);
    sets[0] = 1;
    sets['a'] = 2;
    unsigned last = 0;
    for (const unsigned b : bytes) {
        if (last == 0 && b == 'a') {
            w.Bits(0, 1);
            w.Bits(0, 1);  // index 0 of a one-entry set still takes one bit
        } else if (last == 'a' && b == 'b') {
            w.Bits(0, 1);
            w.Bits(0, 1);
        } else {
            if (sets[last] != 0) w.Bits(1, 1);
            w.Bits(b, 8);
        }
        last = b;
    }
    return w.Finish();
}

// Trees in which every symbol has the same length: a complete code, and the
// smallest description of one (runs of 16).
void FlatTree(BitWriter& w, unsigned symbols, unsigned bitLength) {
    w.Bits(symbols / 16 - 1, 8);
    for (unsigned i = 0; i < symbols / 16; ++i) w.Bits(15u << 4 | (bitLength - 1), 8);
}

// With flat trees the codes are handed out from the last symbol upward.
void FlatCode(BitWriter& w, unsigned symbol, unsigned symbols, unsigned bitLength) {
    w.Code(symbols - 1 - symbol, bitLength);
}

// Literals and copies, among them one from before the output's start and one
// whose length needs the extra byte.
std::string ImplodeStream(std::uint16_t flags) {
    const bool literalTree = flags & 4;
    const unsigned lowBits = flags & 2 ? 7 : 6;
    BitWriter w;
    if (literalTree) FlatTree(w, 256, 8);
    FlatTree(w, 64, 6);
    FlatTree(w, 64, 6);
    const auto literal = [&](unsigned c) {
        w.Bits(1, 1);
        if (literalTree)
            FlatCode(w, c, 256, 8);
        else
            w.Bits(c, 8);
    };
    // The length tree's symbol is the copy's length less the shortest one.
    const auto copy = [&](unsigned distance, unsigned lengthSymbol, unsigned extra) {
        w.Bits(0, 1);
        w.Bits((distance - 1) & ((1u << lowBits) - 1), lowBits);
        FlatCode(w, (distance - 1) >> lowBits, 64, 6);
        FlatCode(w, lengthSymbol, 64, 6);
        if (lengthSymbol == 63) w.Bits(extra, 8);
    };
    for (const char c : std::string("imploded")) literal(static_cast<std::uint8_t>(c));
    copy(8, 5, 0);
    copy(300, 2, 0);
    copy(3, 63, 17);
    literal('!');
    return w.Finish();
}

void HandMadeLegacySeeds(const fs::path& dir) {
    for (const ShrinkSeed& seed : ShrinkSeeds())
        Write(dir, std::string(seed.name) + ".bin",
              LegacyInput(Selector(1, 0), {}, Shrunk(seed.codes)));
    Write(dir, "shrink-cap.bin", LegacyInput(Selector(1, 0), 5, Shrunk(ShrinkSeeds()[0].codes)));
    Write(dir, "shrink-trickle.bin",
          LegacyInput(Selector(1, 0) | kTrickle, {}, Shrunk(ShrinkSeeds()[0].codes)));
    for (int factor = 1; factor <= 4; ++factor) {
        const auto selector = Selector(static_cast<std::uint16_t>(1 + factor), 0);
        const std::string name = "reduce" + std::to_string(factor);
        Write(dir, name + ".bin", LegacyInput(selector, {}, ReduceStream(factor)));
        Write(dir, name + "-cap.bin", LegacyInput(selector, 20, ReduceStream(factor)));
    }
    for (const std::uint16_t flags : {0, 2, 4, 6}) {
        const std::string name = "implode" + std::to_string(flags);
        Write(dir, name + ".bin", LegacyInput(Selector(6, flags), {}, ImplodeStream(flags)));
        Write(dir, name + "-cap.bin", LegacyInput(Selector(6, flags), 12, ImplodeStream(flags)));
    }
}

void HandMadeArchiveSeeds(const fs::path& dir) {
    using namespace zmi::makezip;
    const std::string arena =
        "{\n\tmap \"mp_seed\"\n\tlongname \"^3Seed ^7Map\"\n\tgametype \"dm tdm sd re\"\n}\n";

    ZipWriter plain;
    plain.Add({.name = "scripts/mp_seed.arena", .data = arena});
    plain.Add({.name = "maps/mp/mp_seed.bsp", .data = std::string(200, 'b')});
    plain.Add({.name = "stored.arena", .data = arena, .method = kStored});
    Write(dir, "plain.zip", plain.Finish());

    ZipWriter zip64;
    zip64.Add({.name = "x.arena", .data = arena, .zip64 = true});
    Write(dir, "zip64.zip", zip64.Finish({.zip64 = true}));

    ZipWriter odd;
    odd.Add({.name = "b.arena", .data = arena, .flags = 1});
    odd.Add({.name = "a.arena", .data = "", .method = 14, .raw = "lzma"});
    Write(dir, "odd.zip", odd.Finish({.comment = "comment", .centralOrder = {1, 0}}));

    // Descriptions as the tokens fall, not one key a line: blocks on one
    // line, comments of both kinds, quotes cut by a line's end, keys outside
    // the blocks, one left open, and one text of nothing but a comment.
    ZipWriter tokens;
    tokens.Add({.name = "scripts/mp_a.arena",
                .data = "map \"mp_out\" {map\"mp_a\"/* map \"x\" */LongName \"^1A\" // x\r\n"
                        "gametype dm}{ map \"mp_b\nGAMETYPE \"tdm free\" bots \"mapper\" { map"});
    tokens.Add({.name = "scripts/mp_b.arena", .data = "// File Nulled for your Safety.\r\n"});
    Write(dir, "tokens.zip", tokens.Finish());

    // A map's pictures of both games' kinds, one through its level file's
    // briefing row and one named otherwise than load screens are.
    ZipWriter pictures;
    pictures.Add({.name = "scripts/mp_seed.arena", .data = arena});
    pictures.Add({.name = "levelshots/mp_seed.tga",
                  .data = std::string("\0\0\2\0\0\0\0\0\0\0\0\0\2\0\1\0\x18\0", 18) + "rgbrgb"});
    pictures.Add({.name = "maps/mp/mp_seed.csv", .data = "levelBriefing,\"brief_seed\"\n"});
    pictures.Add({.name = "images/brief_seed.iwi", .data = "IWi"});
    pictures.Add({.name = "images/loadscreen_mp_seed.iwi", .data = "IWi"});
    Write(dir, "pictures.zip", pictures.Finish());
}

struct FixtureEntry {
    std::string name;
    std::uint16_t method = 0;
    std::uint16_t flags = 0;
    std::uint32_t crc = 0;
    std::uint64_t uncompressedSize = 0;
    std::string data;  // compressed, as stored
};

// The entries of a fixture archive from its central directory; the fixtures
// are plain archives (one disk, no Zip64), so that is all this reads.
std::optional<std::vector<FixtureEntry>> ReadFixture(const std::string& archive) {
    namespace f = zmi::zip::format;
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(archive.data()), archive.size());
    std::optional<std::size_t> endAt;
    for (std::size_t at = bytes.size() >= f::kEndSize ? bytes.size() - f::kEndSize + 1 : 0;
         !endAt && at-- > 0;)
        if (f::Cursor(bytes.subspan(at)).u32() == f::kEndSignature) endAt = at;
    if (!endAt) return std::nullopt;
    f::Cursor end(bytes.subspan(*endAt));
    end.skip(10);  // signature, disks, entries on this disk
    const std::uint16_t count = end.u16();
    end.skip(4);  // directory size
    std::size_t at = end.u32();

    std::vector<FixtureEntry> entries;
    for (std::uint16_t i = 0; i < count; ++i) {
        if (at > bytes.size()) return std::nullopt;
        f::Cursor c(bytes.subspan(at));
        if (c.u32() != f::kCentralHeaderSignature) return std::nullopt;
        FixtureEntry e;
        c.skip(4);  // versions
        e.flags = c.u16();
        e.method = c.u16();
        c.skip(4);  // time and date
        e.crc = c.u32();
        const std::uint32_t compressedSize = c.u32();
        e.uncompressedSize = c.u32();
        const std::uint16_t nameLength = c.u16(), extraLength = c.u16(), commentLength = c.u16();
        c.skip(8);  // disk, attributes
        const std::size_t localAt = c.u32();
        const auto name = c.bytes(nameLength);
        if (!c.ok()) return std::nullopt;
        e.name.assign(name.begin(), name.end());
        at += f::kCentralHeaderSize + nameLength + extraLength + commentLength;

        if (localAt > bytes.size()) return std::nullopt;
        f::Cursor local(bytes.subspan(localAt));
        local.skip(26);
        const std::size_t dataAt = localAt + f::kLocalHeaderSize + local.u16() + local.u16();
        if (!local.ok() || dataAt > bytes.size() || compressedSize > bytes.size() - dataAt)
            return std::nullopt;
        e.data.assign(archive, dataAt, compressedSize);
        entries.push_back(std::move(e));
    }
    return entries;
}

std::string SeedName(const std::string& name) {
    std::string s = name.substr(name.find_last_of('/') + 1);
    std::replace_if(
        s.begin(), s.end(),
        [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)) && ch != '.'; }, '_');
    return s;
}

// About the size of a real map description.
constexpr std::uint64_t kTableSeedText = 4096;

// Returns how many decoder seeds the fixture gave.
int FixtureSeeds(const fs::path& archivePath, const fs::path& tableDir, const fs::path& legacyDir) {
    const auto entries = ReadFixture(ReadFile(archivePath));
    if (!entries) {
        std::cerr << "make_seeds: " << archivePath.string() << " is not an archive this reads\n";
        return 0;
    }
    const std::string stem = archivePath.stem().string();
    zmi::makezip::ZipWriter renamed;
    bool renamedAny = false;
    int seeds = 0;
    for (const FixtureEntry& e : *entries) {
        // The table parses every text it extracts, so large ones would slow
        // each of its runs several times over; the small entries take every
        // method there, and the decoders' own target has the large ones.
        if (e.uncompressedSize <= kTableSeedText) {
            renamedAny = true;
            renamed.Add({.name = "scripts/" + fs::path(SeedName(e.name)).stem().string() + ".arena",
                         .data = {},
                         .method = e.method,
                         .raw = e.data,
                         // No data descriptor: the writer puts the CRC and
                         // sizes in the local header and writes none.
                         .flags = static_cast<std::uint16_t>(e.flags & ~8u),
                         .crc = e.crc,
                         .uncompressedSize = e.uncompressedSize});
        }
        const auto decoder = DecoderIndex(e.method, e.flags);
        if (!decoder) continue;
        const std::string seed = stem + "-" + SeedName(e.name);
        Write(legacyDir, seed + ".bin", LegacyInput(*decoder, {}, e.data));
        // The cap the reader would set: the recorded size.
        if (e.uncompressedSize <= 0xFFFF)
            Write(legacyDir, seed + "-cap.bin",
                  LegacyInput(*decoder, static_cast<std::uint16_t>(e.uncompressedSize), e.data));
        ++seeds;
    }
    if (renamedAny) Write(tableDir, stem + "-as-arena.zip", renamed.Finish());
    return seeds;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::cerr << "usage: make_seeds DIR [LEGACY_FIXTURES_DIR]\n";
        return 2;
    }
    const fs::path dir = argv[1];
    const fs::path tableDir = dir / "fuzz_map_info", legacyDir = dir / "fuzz_legacy";
    fs::create_directories(tableDir);
    fs::create_directories(legacyDir);
    HandMadeArchiveSeeds(tableDir);
    HandMadeLegacySeeds(legacyDir);
    if (argc == 2) return 0;

    const fs::path fixtures = argv[2];
    if (!fs::is_directory(fixtures)) {
        std::cout << "make_seeds: " << fixtures.string()
                  << " is absent: legacy fixture seeds skipped, hand-made ones only\n";
        return 0;
    }
    std::vector<fs::path> archives;
    for (const auto& item : fs::directory_iterator(fixtures))
        if (item.path().extension() == ".zip") archives.push_back(item.path());
    std::sort(archives.begin(), archives.end());
    int seeds = 0;
    for (const fs::path& archive : archives) seeds += FixtureSeeds(archive, tableDir, legacyDir);
    std::cout << "make_seeds: " << seeds << " decoder seeds from " << archives.size()
              << " legacy fixtures\n";
    return 0;
}
