// The two ends every decoder works between: the entry's compressed bytes as
// they come from the archive, and the in-memory output that must never grow
// beyond the size the directory records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace zmi::zip {

// Compressed data of one entry. read() fills at most buf.size() bytes and
// returns how many it gave; 0 means the entry's compressed data is used up.
// Data that the directory promises but the file does not hold raises
// EFatalUnzipError from read() itself, so decoders need no check of their own.
class InputStream {
public:
    virtual ~InputStream() = default;
    virtual std::size_t read(std::span<std::uint8_t> buf) = 0;
};

// Output of one entry, capped at the recorded uncompressed size. Writes past
// the cap are cut off and make full() true; decoders stop once full().
class OutputSink {
public:
    OutputSink(std::string& out, std::uint64_t limit) : out_(out), limit_(limit) {}

    // Appends as much of the bytes as fits; returns how many were taken.
    std::size_t write(const std::uint8_t* data, std::size_t n);
    bool put(std::uint8_t byte) { return write(&byte, 1) == 1; }

    bool full() const { return written_ >= limit_; }
    std::uint64_t written() const { return written_; }
    std::uint64_t limit() const { return limit_; }
    // The bytes written so far, for decoders that copy from their own output.
    const std::string& data() const { return out_; }

private:
    std::string& out_;
    std::uint64_t limit_;
    std::uint64_t written_ = 0;
};

}  // namespace zmi::zip
