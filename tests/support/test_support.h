#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace zmi::test {

// ../shared/fixtures/<name> beside the checkout, or nothing where it is absent
// (tests then GTEST_SKIP with a message saying so).
std::optional<std::filesystem::path> FixtureDir(const std::string& name);

std::string ReadFileBytes(const std::filesystem::path& path);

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

// An archive's bytes read where they lie, not copied, so that a count of
// what a reader holds sees only the reader's. The bytes must outlive it.
class BorrowedSource final : public zip::ByteSource {
public:
    explicit BorrowedSource(std::string_view bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> buf) override;
    std::span<const std::uint8_t> View(std::uint64_t offset) override;

private:
    std::string_view bytes_;
};

// The table of an archive held in memory, under a path that is never opened.
std::unique_ptr<TMapInfo> TableOf(const std::string& archive,
                                  const std::string& path = "C:\\maps\\test.pk3",
                                  zip::MessageHandler onMessage = {});

}  // namespace zmi::test
