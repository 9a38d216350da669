// A file cut while the reader has it mapped: no crash, and the reader knows.
#include "zip/posix/mapped_view.h"

#include "support/test_support.h"
#include "zip/errors.h"
#include "zip/source.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <numeric>
#include <string>

namespace zmi::zip {
namespace {

std::string Archive() {
    std::vector<makezip::EntrySpec> entries;
    for (int i = 0; i < 2000; ++i)
        entries.push_back({.name = "textures/set/t" + std::to_string(i) + ".jpg", .data = "x"});
    entries.push_back({.name = "m.arena", .data = "map \"m\""});
    return test::ArchiveOf(entries);
}

TEST(MappedFiles, ACutFileReadsAsZerosAndSaysSo) {
    test::TempDir dir;
    const std::string path = dir.Write("maps.pk3", Archive());
    const auto source = OpenFileSource(path);
    const auto view = source->View(0);
    ASSERT_EQ(view.size(), source->size()) << "no view of a regular file";
    EXPECT_FALSE(source->ViewDamaged());

    ASSERT_EQ(::truncate(path.c_str(), 0), 0);
    // Every page of the view is gone; reading them must not end the process.
    const unsigned sum = std::accumulate(view.begin(), view.end(), 0u);
    EXPECT_EQ(sum, 0u);
    EXPECT_TRUE(source->ViewDamaged());
}

// Cuts the file as soon as the reader has mapped it.
class CutOnView final : public ByteSource {
public:
    explicit CutOnView(std::string path) : path_(std::move(path)), inner_(OpenFileSource(path_)) {}
    std::uint64_t size() const override { return inner_->size(); }
    std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> buf) override {
        return inner_->readAt(offset, buf);
    }
    std::span<const std::uint8_t> View(std::uint64_t offset) override {
        const auto view = inner_->View(offset);
        if (::truncate(path_.c_str(), 0) != 0) ADD_FAILURE() << "cannot cut " << path_;
        return view;
    }
    bool ViewDamaged() const override { return inner_->ViewDamaged(); }

private:
    std::string path_;
    std::unique_ptr<ByteSource> inner_;
};

TEST(MappedFiles, TheTableOfACutFileFailsAsANonArchive) {
    test::TempDir dir;
    const std::string path = dir.Write("maps.pk3", Archive());
    EXPECT_EQ(TMapInfo(path).Count, 1);
    TMapInfoOptions options;
    options.opener = [&path] { return std::make_unique<CutOnView>(path); };
    EXPECT_THROW(TMapInfo("maps.pk3", std::move(options)), EBadZipFile);
}

constexpr int kSetupFailed = 40, kReadZero = 41, kReadOld = 42;

TEST(MappedFilesDeathTest, FaultsOutsideOurViewsStillEndTheProcess) {
    test::TempDir dir;
    const std::string path = dir.Write("other.bin", std::string(1 << 16, 'x'));
    // One view of ours is alive, so our handler is in place.
    const auto ours = OpenFileSource(dir.Write("maps.pk3", Archive()));
    ASSERT_FALSE(ours->View(0).empty());
    EXPECT_EXIT(
        {
            const int fd = ::open(path.c_str(), O_RDONLY);
            void* map = ::mmap(nullptr, 1 << 16, PROT_READ, MAP_PRIVATE, fd, 0);
            if (map == MAP_FAILED || ::truncate(path.c_str(), 0) != 0) std::_Exit(kSetupFailed);
            const volatile char* p = static_cast<const char*>(map);
            std::_Exit(p[100] == 0 ? kReadZero : kReadOld);
        },
        // Killed by the signal, or by a sanitizer's own handler before it.
        [](int status) {
            return WIFSIGNALED(status) ||
                   (WIFEXITED(status) && WEXITSTATUS(status) != kSetupFailed &&
                    WEXITSTATUS(status) != kReadZero && WEXITSTATUS(status) != kReadOld);
        },
        "");
}

}  // namespace
}  // namespace zmi::zip
