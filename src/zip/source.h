// Where an archive's bytes come from. Opening a path only wraps a file in a
// ByteSource, so tests and the fuzzer can feed memory through the same reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace zmi::zip {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // Reads up to buf.size() bytes at offset; fewer only at the end of the data.
    virtual std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> buf) = 0;
    // A read-only view of the bytes from offset to the end, valid while the
    // source lives; empty where the source cannot give one, and callers then
    // read instead.
    virtual std::span<const std::uint8_t> View(std::uint64_t offset) {
        static_cast<void>(offset);
        return {};
    }
};

// Opens the archive afresh; called once for the directory and once per
// extraction, or once for several of them (ZipReader::KeepOpen).
using SourceOpener = std::function<std::unique_ptr<ByteSource>()>;

// Opens a file for reading, shared with other readers but not with writers.
// Raises EFOpenError naming the absolute path and the system's reason.
// Each platform's layer defines it (and AbsolutePath): zip/posix here, win
// on Windows.
std::unique_ptr<ByteSource> OpenFileSource(const std::string& path);

// The path made absolute the way the system would resolve it; no link is followed.
std::string AbsolutePath(const std::string& path);

// Bytes read where they lie, never copied; they must outlive the source.
class BorrowedSource : public ByteSource {
public:
    explicit BorrowedSource(std::string_view bytes) : bytes_(bytes) {}
    BorrowedSource(const BorrowedSource&) = delete;
    BorrowedSource& operator=(const BorrowedSource&) = delete;
    std::uint64_t size() const override { return bytes_.size(); }
    std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> buf) override;
    std::span<const std::uint8_t> View(std::uint64_t offset) override;

protected:
    std::string_view bytes_;
};

// A source that owns its bytes, read as a borrowed source reads them.
class MemorySource final : public BorrowedSource {
public:
    explicit MemorySource(std::string bytes) : BorrowedSource({}), owned_(std::move(bytes)) {
        bytes_ = owned_;
    }
    MemorySource(const std::uint8_t* data, std::size_t n)
        : MemorySource(std::string(reinterpret_cast<const char*>(data), n)) {}

private:
    std::string owned_;
};

}  // namespace zmi::zip
