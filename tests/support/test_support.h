#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zmi::test {

// ../shared/fixtures/<name> beside the checkout, or nothing where it is absent
// (tests then GTEST_SKIP with a message saying so).
std::optional<std::filesystem::path> FixtureDir(const std::string& name);

std::string ReadFileBytes(const std::filesystem::path& path);

// n bytes of xorshift noise, the same each run: no pattern a fold or a
// decoder could get right by luck.
std::vector<std::uint8_t> Noise(std::size_t n);

// An uncompressed top-down TGA whose left half is `left` and right half
// `right` (0xAARRGGBB); with alpha it is 32-bit.
std::string Tga(int width, int height, std::uint32_t left, std::uint32_t right, bool alpha = false);

// A file under a fresh temporary folder that is removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    // Writes bytes to a file in the folder and returns its path as a string.
    std::string Write(const std::string& name, const std::string& bytes) const;

private:
    std::filesystem::path path_;
};

}  // namespace zmi::test

#include "mapinfo/map_info.h"
#include "zip_writer.h"

#include <memory>
#include <ostream>
#include <span>
#include <string_view>
#include <vector>

namespace zmi {
// Records as tests print them when they differ.
void PrintTo(const TMapInfoRecord& record, std::ostream* out);
}  // namespace zmi

namespace zmi::test {

std::string ArchiveOf(const std::vector<makezip::EntryPlan>& entries,
                      const makezip::EndPlan& end = {});

// The table of an archive held in memory, under a path that is never opened.
std::unique_ptr<TMapInfo> TableOf(const std::string& archive,
                                  const std::string& path = "C:\\maps\\test.pk3",
                                  zip::MessageHandler onMessage = {});

}  // namespace zmi::test
