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

// The bytes from a start to the end of the data, in order, read by the source
// ahead of the one who walks them, so that the next piece is on its way while
// the last is walked.
class ReadAhead {
public:
    virtual ~ReadAhead() = default;
    // The next piece, right after `keep` (fewer bytes than the `most` that the
    // read-ahead was asked for): the span starts with a copy of those bytes,
    // so that what straddles two pieces is whole, and holds at least `most`
    // bytes unless the data ends in it. Empty when the data has ended, and the
    // piece in hand is then left as it was. Valid until the next call.
    virtual std::span<const std::uint8_t> Next(std::span<const std::uint8_t> keep) = 0;
    // What its buffers take, for the reader's account of its memory.
    virtual std::size_t BufferBytes() const = 0;
};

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
    // A read-ahead of the bytes from offset to the end, whose pieces hold at
    // least `most` bytes; none where the source cannot read ahead, or would
    // gain nothing by it, and callers then read instead. It must not outlive
    // the source.
    virtual std::unique_ptr<ReadAhead> ReadAheadFrom(std::uint64_t offset, std::size_t most) {
        static_cast<void>(offset);
        static_cast<void>(most);
        return nullptr;
    }
};

// Opens the archive afresh; called once for the directory and once per extraction.
using SourceOpener = std::function<std::unique_ptr<ByteSource>()>;

// Opens a file for reading, shared with other readers but not with writers.
// Raises EFOpenError naming the absolute path and the system's reason.
// Each platform's layer defines it (and AbsolutePath): zip/posix here, win
// on Windows.
std::unique_ptr<ByteSource> OpenFileSource(const std::string& path);

// The path made absolute the way the system would resolve it; no link is followed.
std::string AbsolutePath(const std::string& path);

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::string bytes) : bytes_(std::move(bytes)) {}
    MemorySource(const std::uint8_t* data, std::size_t n)
        : bytes_(reinterpret_cast<const char*>(data), n) {}
    std::uint64_t size() const override { return bytes_.size(); }
    std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> buf) override;
    std::span<const std::uint8_t> View(std::uint64_t offset) override;

private:
    std::string bytes_;
};

}  // namespace zmi::zip
