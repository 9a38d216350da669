// The two ends every decoder works between: the entry's compressed bytes as
// they come from the archive, and its output, handed on as it is decoded and
// never beyond the size the directory records.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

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

// Where an entry's bytes go, in order, as they are decoded.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void Consume(std::span<const std::uint8_t> bytes) = 0;
    // Storage of the sink's own for at most `most` of the next bytes, which a
    // decoder may write into and then hand on as Consume(room.first(n)),
    // before anything else reaches the sink: so they are never copied.
    // Empty where the sink keeps nothing it could lend (the default).
    virtual std::span<std::uint8_t> Room(std::size_t most) {
        static_cast<void>(most);
        return {};
    }
};

// Appends what it is given to a string: for callers that want an entry whole.
class StringSink final : public ByteSink {
public:
    explicit StringSink(std::string& s) : s_(s) {}
    void Consume(std::span<const std::uint8_t> bytes) override {
        s_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }

private:
    std::string& s_;
};

// An entry held whole, in storage of its recorded size taken once and left
// uninitialised, into which the decoder writes through Room: a picture of a
// few megabytes is neither copied on the way nor any page of it touched
// before its bytes come. What comes beyond that size raises std::length_error.
class BufferSink final : public ByteSink {
public:
    explicit BufferSink(std::size_t capacity)
        : data_(std::make_unique_for_overwrite<std::uint8_t[]>(capacity)), capacity_(capacity) {}
    void Consume(std::span<const std::uint8_t> bytes) override;
    std::span<std::uint8_t> Room(std::size_t most) override;

    std::span<const std::uint8_t> View() const { return {data_.get(), size_}; }
    std::string_view Text() const { return {reinterpret_cast<const char*>(data_.get()), size_}; }

private:
    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t capacity_;
    std::size_t size_ = 0;
};

// Output of one entry, capped at the recorded uncompressed size. Writes past
// the cap are cut off and make full() true; decoders stop once full(). The
// bytes reach the sink in chunks; Finish() hands on what is still held.
class OutputSink {
public:
    // How far back copyBack() reaches: more than any of the old methods' windows.
    static constexpr std::size_t kHistory = 32 * 1024;

    // With `history`, the last kHistory bytes stay at hand for copyBack()
    // (the old methods copy from their own output); without it, written
    // chunks go straight on.
    OutputSink(ByteSink& sink, std::uint64_t limit, bool history = false)
        : sink_(sink), limit_(limit), history_(history) {}
    OutputSink(const OutputSink&) = delete;
    OutputSink& operator=(const OutputSink&) = delete;

    // Appends as much of the bytes as fits; returns how many were taken.
    std::size_t write(const std::uint8_t* data, std::size_t n);
    // The sink's Room for at most `most` of the next bytes, never beyond the
    // cap. Empty with `history` (those bytes must stay in the buffer), while
    // buffered bytes are not yet handed on, or where the sink lends none. The
    // decoder hands on what it wrote there with Commit, before any other write.
    std::span<std::uint8_t> Room(std::size_t most);
    void Commit(std::span<std::uint8_t> written);
    bool put(std::uint8_t byte) {
        if (full()) return false;
        if (pos_ == buffer_.size()) Slide();
        buffer_[pos_++] = byte;
        ++written_;
        return true;
    }
    // Appends n bytes that stand `distance` back in the output (1 is the last
    // byte); bytes from before the output began read as 0. Needs `history`.
    // False when the output is full, or the distance is beyond reach.
    bool copyBack(std::size_t distance, std::size_t n);
    void Finish();

    bool full() const { return written_ >= limit_; }
    std::uint64_t written() const { return written_; }
    std::uint64_t limit() const { return limit_; }

private:
    // Without history, chunks from this size on are handed on unbuffered.
    static constexpr std::size_t kDirect = 4096;

    // Hands on what is pending and keeps only the history in the buffer.
    void Slide();

    ByteSink& sink_;
    std::uint64_t limit_;
    bool history_;
    std::uint64_t written_ = 0;
    std::array<std::uint8_t, 4 * kHistory> buffer_;
    std::size_t pos_ = 0;      // bytes in the buffer
    std::size_t emitted_ = 0;  // of those, already handed on
};

}  // namespace zmi::zip
