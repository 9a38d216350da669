// The file source's read-ahead, and the reader walking a directory through it:
// what a read under way must survive (a file cut short, a walk that throws,
// a system that refuses rings).
#include "support/test_support.h"
#include "zip/errors.h"
#include "zip/reader.h"
#include "zip/source.h"

#include <gtest/gtest.h>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace zmi::zip {
namespace {

using makezip::EntrySpec;
using test::ArchiveOf;
using test::TempDir;

// As the reader asks: a record with the longest name and extra field.
constexpr std::size_t kMost = 46 + 2 * 65535;
// Past the size from which the source reads ahead.
constexpr std::size_t kLarge = 40 << 20;

std::string RandomBytes(std::size_t n) {
    std::mt19937_64 random(7);
    std::string bytes(n, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
    return bytes;
}

// A directory of about 40 MB: names of every length up to the longest, the
// pictures among them, and a few descriptions with data.
const std::string& LargeArchive() {
    static const std::string archive = [] {
        std::vector<EntrySpec> entries;
        std::mt19937 random(11);
        std::size_t directory = 0;
        for (int i = 0; directory < kLarge; ++i) {
            const std::size_t length = i % 7 == 0 ? 65000 : random() % 300;
            std::string name = "d/" + std::string(length, 'x') + std::to_string(i);
            name += i % 50 == 0 ? ".arena" : ".txt";
            directory += 46 + name.size();
            entries.push_back({.name = name,
                               .data = i % 50 == 0 ? "map \"m" + std::to_string(i) + "\"" : "",
                               .method = 0});
        }
        return ArchiveOf(entries);
    }();
    return archive;
}

// What the directory says of each description: enough to tell a record
// misread, without an extraction (each opens the source afresh, which for
// memory means a copy of the archive).
std::vector<std::string> Listing(const SourceOpener& open) {
    ZipReader reader;
    reader.SetOpener(open);
    reader.ReadZipEndingIn(".arena");
    std::vector<std::string> seen;
    for (int i = 0; i < reader.Count(); ++i) {
        const auto& e = reader.EntryAt(i);
        seen.push_back(e.storedName.substr(0, 8) + " " + e.fileName + " " +
                       std::to_string(e.crc32) + " " + std::to_string(e.localHeaderOffset));
    }
    return seen;
}

std::vector<std::string> ListingFromMemory(const std::string& archive) {
    return Listing([&archive] { return std::make_unique<MemorySource>(archive); });
}

// Reads ahead from offset to the end and gives what came, keeping a varying
// part of each piece before the next; pieces but the last must hold kMost.
std::string ReadAll(ReadAhead& ahead) {
    std::string got;
    std::mt19937 random(3);
    std::span<const std::uint8_t> piece = ahead.Next({});
    std::size_t kept = 0;
    while (!piece.empty()) {
        got.append(reinterpret_cast<const char*>(piece.data()) + kept, piece.size() - kept);
        const std::size_t keep = std::min<std::size_t>(piece.size(), random() % kMost);
        // The piece is gone once the next is asked for.
        const std::vector<std::uint8_t> tail(piece.end() - static_cast<std::ptrdiff_t>(keep),
                                             piece.end());
        const auto next = ahead.Next(piece.last(keep));
        if (!next.empty()) {
            EXPECT_GE(piece.size(), kMost);
            EXPECT_TRUE(std::equal(tail.begin(), tail.end(), next.begin()));
        }
        piece = next;
        kept = keep;
    }
    return got;
}

TEST(FileSourceReadAhead, PiecesHoldTheFileInOrder) {
    const TempDir dir;
    const std::string bytes = RandomBytes(kLarge + 12345);
    const auto source = OpenFileSource(dir.Write("data", bytes));
    auto ahead = source->ReadAheadFrom(777, kMost);
    if (!ahead) GTEST_SKIP() << "this system refuses io_uring; the reads are tested elsewhere";
    EXPECT_TRUE(ReadAll(*ahead) == bytes.substr(777));
    // The end stays the end.
    EXPECT_TRUE(ahead->Next({}).empty());
}

TEST(FileSourceReadAhead, NoneForAFewReads) {
    const TempDir dir;
    const auto source = OpenFileSource(dir.Write("small", RandomBytes(1 << 20)));
    EXPECT_EQ(source->ReadAheadFrom(0, kMost), nullptr);
}

TEST(FileSourceReadAhead, FileCutWhileReadsAreUnderWay) {
    const TempDir dir;
    const std::string bytes = RandomBytes(kLarge);
    for (const std::size_t cut : {std::size_t{0}, std::size_t{300000}, kLarge / 2}) {
        const std::string path = dir.Write("data" + std::to_string(cut), bytes);
        const auto source = OpenFileSource(path);
        auto ahead = source->ReadAheadFrom(0, kMost);
        if (!ahead) GTEST_SKIP() << "this system refuses io_uring";
        std::filesystem::resize_file(path, cut);
        const std::string got = ReadAll(*ahead);
        // What was read before the cut, and nothing after the end it made.
        EXPECT_GE(got.size(), cut);
        EXPECT_TRUE(got == bytes.substr(0, got.size())) << cut;
    }
}

TEST(FileSourceReadAhead, DroppedWithReadsUnderWay) {
    const TempDir dir;
    const auto source = OpenFileSource(dir.Write("data", RandomBytes(kLarge)));
    for (int i = 0; i < 50; ++i) {
        auto ahead = source->ReadAheadFrom(0, kMost);
        if (!ahead) GTEST_SKIP() << "this system refuses io_uring";
        if (i % 2) ahead->Next({});
    }
}

TEST(ZipReaderOnFile, ReadAheadListsWhatMemoryDoes) {
    const TempDir dir;
    const std::string path = dir.Write("large.pk3", LargeArchive());
    const auto listed = Listing([&path] { return OpenFileSource(path); });
    EXPECT_GT(listed.size(), 50u);
    EXPECT_EQ(listed, ListingFromMemory(LargeArchive()));
}

TEST(ZipReaderOnFile, BadRecordWithReadsUnderWay) {
    std::string archive = LargeArchive();
    // A record's signature spoilt early in the directory, and one near its end.
    const std::size_t directory = archive.rfind("PK\x01\x02", archive.size() - 1);
    const std::size_t first = archive.find("PK\x01\x02");
    for (const std::size_t at : {archive.find("PK\x01\x02", first + 100000), directory}) {
        std::string bad = archive;
        bad[at + 3] = 9;
        const TempDir dir;
        const std::string path = dir.Write("bad.pk3", bad);
        for (int i = 0; i < 5; ++i) {
            ZipReader reader;
            reader.SetOpener([&path] { return OpenFileSource(path); });
            EXPECT_THROW(reader.ReadZipEndingIn(".arena"), EBadZipFile);
        }
    }
}

// The file as opened, cut short once its directory's read-ahead has begun.
class CutAfterStart final : public ByteSource {
public:
    CutAfterStart(std::string path, std::uint64_t cut)
        : path_(std::move(path)), cut_(cut), inner_(OpenFileSource(path_)) {}
    std::uint64_t size() const override { return inner_->size(); }
    std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> buf) override {
        return inner_->readAt(offset, buf);
    }
    std::unique_ptr<ReadAhead> ReadAheadFrom(std::uint64_t offset, std::size_t most) override {
        auto ahead = inner_->ReadAheadFrom(offset, most);
        std::filesystem::resize_file(path_, cut_);
        return ahead;
    }

private:
    std::string path_;
    std::uint64_t cut_;
    std::unique_ptr<ByteSource> inner_;
};

TEST(ZipReaderOnFile, DirectoryCutShortWhileReadAhead) {
    const std::string& archive = LargeArchive();
    const std::size_t directory = archive.find("PK\x01\x02");
    const TempDir dir;
    for (const std::size_t cut : {directory + 1000, archive.size() - 5000000}) {
        const std::string path = dir.Write("cut.pk3", archive);
        ZipReader reader;
        reader.SetOpener([&path, cut] { return std::make_unique<CutAfterStart>(path, cut); });
        EXPECT_THROW(reader.ReadZipEndingIn(".arena"), EBadZipFile) << cut;
    }
}

// Makes io_uring_setup fail with `error`, as a container's seccomp profile
// or a kernel with rings turned off does, for this process from now on.
bool RefuseRings(int error) {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_io_uring_setup, 0, 1),
        BPF_STMT(BPF_RET | BPF_K,
                 SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

TEST(ZipReaderOnFile, RefusedRingsFallBackToReads) {
    const TempDir dir;
    const std::string path = dir.Write("large.pk3", LargeArchive());
    const auto expected = ListingFromMemory(LargeArchive());
    for (const int error : {EPERM, ENOSYS}) {
        EXPECT_EXIT(
            {
                if (!RefuseRings(error)) std::_Exit(2);
                if (OpenFileSource(path)->ReadAheadFrom(0, kMost) != nullptr) std::_Exit(3);
                std::_Exit(Listing([&path] { return OpenFileSource(path); }) == expected ? 0 : 4);
            },
            testing::ExitedWithCode(0), "")
            << error;
    }
}

}  // namespace
}  // namespace zmi::zip
