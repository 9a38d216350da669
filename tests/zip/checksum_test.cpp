// MD4 against RFC 1320's vectors, and the game engine's checksum of an
// archive against the rule worked out here from the CRCs the test wrote.
#include "support/test_support.h"
#include "zip/crc32.h"
#include "zip/md4.h"
#include "zip/reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zmi::zip {
namespace {

using makezip::EndPlan;
using makezip::EntryPlan;
using test::ArchiveOf;

std::string Hex(std::span<const std::uint8_t> bytes) {
    std::string s;
    for (const std::uint8_t b : bytes) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", b);
        s += two;
    }
    return s;
}

std::string Md4Of(std::string_view text, std::size_t piece) {
    Md4 md4;
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        md4.Update(bytes.subspan(at, std::min(piece, bytes.size() - at)));
    return Hex(md4.Final());
}

TEST(Md4, GivesTheDigestsOfRfc1320WholeAndInPieces) {
    const struct {
        std::string_view text;
        std::string_view digest;
    } cases[] = {
        {"", "31d6cfe0d16ae931b73c59d7e0c089c0"},
        {"a", "bde52cb31de33e46245e05fbdbd6fb24"},
        {"abc", "a448017aaf21d8525fc10ae87aa6729d"},
        {"message digest", "d9130a8164549fe818874806e1c7014b"},
        {"abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "043f8582f241db351ce627e153e7f0e4"},
        {"123456789012345678901234567890123456789012345678901234567890123456789012345678"
         "90",
         "e33b4ddc9c38f2199c3e7b164fcc0536"},
    };
    for (const auto& c : cases)
        for (const std::size_t piece :
             {std::size_t{1}, std::size_t{7}, std::size_t{64}, std::size_t{1000}})
            EXPECT_EQ(Md4Of(c.text, piece), c.digest)
                << '"' << c.text << "\" in pieces of " << piece;
}

// The rule itself, from the CRCs of the entries that count, in the
// directory's order: MD4 over them as little-endian words, the digest's four
// little-endian words XORed.
std::int32_t ByTheRule(const std::vector<std::uint32_t>& crcs) {
    std::vector<std::uint8_t> words;
    for (const std::uint32_t crc : crcs)
        for (int k = 0; k < 4; ++k) words.push_back(static_cast<std::uint8_t>(crc >> (8 * k)));
    Md4 md4;
    md4.Update(words);
    const auto digest = md4.Final();
    std::uint32_t folded = 0;
    for (int i = 0; i < 16; ++i) folded ^= std::uint32_t{digest[i]} << (8 * (i % 4));
    return static_cast<std::int32_t>(folded);
}

TEST(PureChecksum, GivesTheWorkedExamples) {
    PureChecksum none;
    EXPECT_EQ(none.Value(), -956940105);
    PureChecksum three;
    for (const std::uint32_t crc : {0x12345678u, 0x9ABCDEF0u, 0x0BADF00Du}) three.Add(crc);
    EXPECT_EQ(three.Value(), -1876588227);
    EXPECT_EQ(ByTheRule({0x12345678u, 0x9ABCDEF0u, 0x0BADF00Du}), -1876588227);
    EXPECT_EQ(ByTheRule({}), -956940105);
}

TEST(PureChecksum, AsManyWordsAsAnyBlockHolds) {
    // Across the block of sixteen words the checksum gathers, and more.
    for (const std::size_t n : {15, 16, 17, 31, 32, 33, 1000}) {
        std::vector<std::uint32_t> crcs;
        PureChecksum sum;
        for (std::size_t i = 0; i < n; ++i) {
            crcs.push_back(static_cast<std::uint32_t>(0x9E3779B9u * (i + 1)));
            sum.Add(crcs.back());
        }
        EXPECT_EQ(sum.Value(), ByTheRule(crcs)) << n << " words";
    }
}

// A source that gives no view, so that the walk reads the directory through
// its buffer.
class ReadOnlySource final : public ByteSource {
public:
    explicit ReadOnlySource(std::string bytes) : bytes_(std::move(bytes)) {}
    std::uint64_t size() const override { return bytes_.size(); }
    std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> buf) override {
        if (offset >= bytes_.size()) return 0;
        const std::size_t n = std::min<std::size_t>(buf.size(), bytes_.size() - offset);
        std::copy_n(bytes_.data() + offset, n, buf.data());
        return n;
    }

private:
    std::string bytes_;
};

// The archive's checksum by each walk of the directory: every entry kept,
// none, only descriptions, descriptions and side entries; from a view and
// through the buffer. All must agree.
std::vector<std::optional<std::int32_t>> ChecksumsOf(const std::string& archive) {
    std::vector<std::optional<std::int32_t>> sums;
    static constexpr ZipReader::AlsoKeep::Place kPlaces[] = {{"levelshots/", ".jpg"}};
    for (const bool view : {true, false}) {
        const auto Reader = [&] {
            ZipReader reader;
            reader.SetChecksumWanted(true);
            reader.SetOpener([archive, view]() -> std::unique_ptr<ByteSource> {
                if (view) return std::make_unique<MemorySource>(archive);
                return std::make_unique<ReadOnlySource>(archive);
            });
            return reader;
        };
        ZipReader all = Reader(), none = Reader(), some = Reader(), side = Reader();
        all.ReadZip();
        none.ReadZip([](std::string_view) { return false; });
        some.ReadZipEndingIn(".arena", 1);
        side.ReadZipEndingIn(".arena", 1, {kPlaces, 1});
        for (const ZipReader* r : {&all, &none, &some, &side}) sums.push_back(r->Checksum());
    }
    return sums;
}

void ExpectChecksum(const std::string& archive, std::optional<std::int32_t> want,
                    const std::string& what) {
    const auto sums = ChecksumsOf(archive);
    for (std::size_t k = 0; k < sums.size(); ++k)
        EXPECT_EQ(sums[k], want) << what << ", walk " << k;
}

TEST(ArchiveChecksum, FollowsTheRuleForEachDirectory) {
    const std::uint32_t a = 0x12345678, b = 0x9ABCDEF0, c = 0x0BADF00D, d = 0xCAFEBABE;
    // Entries with the CRC they record; data only for the size.
    const auto Entry = [](std::string name, std::string data, std::uint32_t crc,
                          bool zip64 = false) {
        return EntryPlan{.name = std::move(name),
                         .data = std::move(data),
                         .method = makezip::kStored,
                         .crc = crc,
                         .zip64 = zip64};
    };
    const struct {
        const char* what;
        std::vector<EntryPlan> entries;
        EndPlan end;
        std::vector<std::uint32_t> counted;  // in the directory's order
    } cases[] = {
        {"the worked example",
         {Entry("a", "1", a), Entry("b", "2", b), Entry("c", "3", c)},
         {},
         {a, b, c}},
        {"no entries", {}, {}, {}},
        {"entries of size 0 only, a folder among them",
         {Entry("dir/", "", d), Entry("empty.txt", "", a)},
         {},
         {}},
        {"entries of size 0 between others",
         {Entry("x.txt", "x", a), Entry("dir/", "", d), Entry("e.arena", "", b),
          Entry("y.arena", "y", c)},
         {},
         {a, c}},
        {"a directory in another order than the local headers",
         {Entry("a", "1", a), Entry("b", "2", b), Entry("c", "3", c), Entry("d", "4", d)},
         {.centralOrder = {2, 0, 3, 1}},
         {c, a, d, b}},
        {"two records of one local header: each counts",
         {Entry("a", "1", a), Entry("b", "2", b)},
         {.centralOrder = {1, 0, 1}},
         {b, a, b}},
        {"Zip64 entries and end record",
         {Entry("a.arena", "1", a, true), Entry("levelshots/x.jpg", "2", b, true),
          Entry("empty", "", c, true), Entry("d", "4", d)},
         {.centralOrder = {3, 2, 1, 0}, .zip64 = true},
         {d, b, a}},
    };
    for (const auto& k : cases)
        ExpectChecksum(ArchiveOf(k.entries, k.end), ByTheRule(k.counted), k.what);
}

TEST(ArchiveChecksum, CountsEveryRecordOfALargeDirectory) {
    // More records than the buffered walk holds at once, kept and passed over.
    std::vector<EntryPlan> entries;
    std::vector<std::uint32_t> counted;
    for (int i = 0; i < 3000; ++i) {
        const auto crc = static_cast<std::uint32_t>(0x01000193u * static_cast<unsigned>(i + 7));
        const bool empty = i % 5 == 0;
        const std::string name = (i % 7 == 0 ? "scripts/m" : "textures/some/long/name/t") +
                                 std::to_string(i) + (i % 7 == 0 ? ".arena" : ".jpg") +
                                 std::string(static_cast<std::size_t>(i % 13) * 9, 'n');
        entries.push_back(
            {.name = name, .data = empty ? "" : "x", .method = makezip::kStored, .crc = crc});
        if (!empty) counted.push_back(crc);
    }
    ExpectChecksum(ArchiveOf(entries), ByTheRule(counted), "3000 entries");
}

// What Debian's engine (ioq3ded, with sv_pure 1) printed in sv_paks for
// archives of these entries, made by another ZIP writer: the same CRC-32s and
// sizes give the same checksum whatever writes them.
TEST(ArchiveChecksum, AsTheEngineItselfPrintedIt) {
    const auto Numbered = [](int n, const char* format, int emptyEvery, const char* data) {
        std::vector<EntryPlan> entries;
        for (int i = 0; i < n; ++i) {
            char name[32], text[32];
            std::snprintf(name, sizeof name, format, i);
            std::snprintf(text, sizeof text, data, i);
            entries.push_back({.name = name,
                               .data = i % emptyEvery == 0 ? "" : text,
                               .method = makezip::kStored});
        }
        return entries;
    };
    // Forty entries, a third of them empty, the directory in another order
    // than the data: reversed, then every other.
    std::vector<std::size_t> order;
    for (int i = 39; i >= 0; i -= 2) order.push_back(static_cast<std::size_t>(i));
    for (int i = 38; i >= 0; i -= 2) order.push_back(static_cast<std::size_t>(i));
    ExpectChecksum(ArchiveOf(Numbered(40, "f%02d.txt", 3, "data %d"), {.centralOrder = order}),
                   -368422878, "a directory in another order");
    // As many entries as the end record can count.
    const auto many = Numbered(70000, "m/%05d", 7, "%d");
    ExpectChecksum(ArchiveOf({many.begin(), many.begin() + 65535}), 1717587149, "65,535 entries");
    // More, with a count the end record wrapped (70,000 less 65,536): the
    // engine walks as many as it says.
    ExpectChecksum(ArchiveOf(many, {.recordedCount = 70000 - 65536}), 425019070,
                   "a count wrapped at 65,536");
}

TEST(ArchiveChecksum, OnlyWhereItIsWanted) {
    const std::string archive = ArchiveOf({{.name = "a.txt", .data = "a"}});
    ZipReader reader;
    reader.SetOpener([archive] { return std::make_unique<MemorySource>(archive); });
    reader.ReadZip();
    EXPECT_EQ(reader.Checksum(), std::nullopt);
    reader.SetChecksumWanted(true);
    reader.ReadZip();
    EXPECT_TRUE(reader.Checksum());
    // The page's and the thumbnail's table, which never show it.
    const TMapInfo table("x.pk3",
                         {.opener = [archive] { return std::make_unique<MemorySource>(archive); }});
    EXPECT_EQ(table.Checksum(), std::nullopt);
}

TEST(ArchiveChecksum, NoneForAFileThatIsNoArchive) {
    ExpectChecksum("just some text, no ZIP end record", std::nullopt, "a text file");
    EXPECT_EQ(test::TableOf("plain text")->Checksum(), std::nullopt);
}

TEST(ArchiveChecksum, TheTableGivesItsArchives) {
    const std::string arena = "{ map \"mp_a\" }", picture = "not a picture";
    const std::string archive =
        ArchiveOf({{.name = "scripts/mp_a.arena", .data = arena},
                   {.name = "levelshots/mp_a.jpg", .data = picture},
                   {.name = "empty/", .data = "", .method = makezip::kStored}},
                  {.centralOrder = {1, 2, 0}});
    const auto Crc = [](const std::string& data) {
        return Crc32(0, std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
    };
    const auto table = test::TableOf(archive);
    ASSERT_EQ(table->Count, 1);
    EXPECT_EQ(table->Checksum(), ByTheRule({Crc(picture), Crc(arena)}));
}

}  // namespace
}  // namespace zmi::zip
