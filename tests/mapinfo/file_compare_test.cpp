// Whether a file already holds the bytes the tool would write, on each system's
// own open and read.
#include "platform.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zmi::test {
namespace {

std::string Bytes(std::size_t n) {
    const std::vector<std::uint8_t> noise = Noise(n);
    return {noise.begin(), noise.end()};
}

TEST(HoldsExactly, ComparesEveryByteAndTheLength) {
    // Past the compare's buffer of 64 KiB, so that a difference in a later read counts.
    const std::string large = Bytes(200'000);
    std::string lastDiffers = large;
    lastDiffers.back() = static_cast<char>(lastDiffers.back() ^ 1);
    std::string laterReadDiffers = large;
    laterReadDiffers[150'000] = static_cast<char>(laterReadDiffers[150'000] ^ 0x80);
    const struct {
        const char* what;
        std::string onDisk;
        std::string bytes;
        bool same;
    } cases[] = {
        {"the same bytes", "abc", "abc", true},
        {"both empty", "", "", true},
        {"the same, over several reads", large, large, true},
        {"one byte differs", "abc", "abd", false},
        {"the file is shorter", "ab", "abc", false},
        {"the file is longer", "abcd", "abc", false},
        {"the file is empty", "", "abc", false},
        {"the last byte of many differs", lastDiffers, large, false},
        {"a byte in a later read differs", laterReadDiffers, large, false},
    };
    for (const auto& c : cases) {
        const TempDir dir;
        const std::string path = dir.Write("shot.jpg", c.onDisk);
        EXPECT_EQ(platform::HoldsExactly(path, c.bytes), c.same) << c.what;
    }
}

TEST(HoldsExactly, OnlyARegularFileThatIsThere) {
    const TempDir dir;
    EXPECT_FALSE(platform::HoldsExactly((dir.path() / "missing.jpg").string(), ""));
    std::filesystem::create_directory(dir.path() / "folder.jpg");
    EXPECT_FALSE(platform::HoldsExactly((dir.path() / "folder.jpg").string(), ""));
#ifndef _WIN32
    // A link to the very bytes is still not the file the tool would write, and a
    // pipe under the name is neither waited on nor read.
    const std::string target = dir.Write("target.jpg", "abc");
    std::filesystem::create_symlink(target, dir.path() / "link.jpg");
    EXPECT_FALSE(platform::HoldsExactly((dir.path() / "link.jpg").string(), "abc"));
    const std::string pipe = (dir.path() / "pipe.jpg").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_FALSE(platform::HoldsExactly(pipe, ""));
#endif
}

}  // namespace
}  // namespace zmi::test
