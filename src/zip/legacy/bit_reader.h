// The bit reader that unshrink, unreduce and explode share.
//
// Contract:
// - Bits come least significant first: the first bit of the stream is bit 0
//   of its first byte, and a field of n bits has its first bit in bit 0 of
//   the value returned.
// - bits(n) and peek(n) take n from 0 to 32.
// - The entry's compressed data is pulled from the InputStream 4 KiB at a
//   time, so a decoder costs one virtual call per 4 KiB, not one per byte.
// - When a field asks for more bits than the data has left, the reader
//   becomes exhausted and stays so; bits() then returns 0 from that point on.
//   A decoder checks exhausted() after each symbol and stops, which is how it
//   ends on truncated data with no separate path for it.
// - The reader itself never throws; only the InputStream does, when the file
//   is shorter than the directory says, and that is left to propagate.
#pragma once

#include "zip/stream.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace zmi::zip::legacy {

class BitReader {
public:
    explicit BitReader(InputStream& in) : in_(in) {}
    BitReader(const BitReader&) = delete;
    BitReader& operator=(const BitReader&) = delete;

    // Takes the next n bits.
    std::uint32_t bits(unsigned n) {
        const std::uint32_t v = peek(n);
        skip(n);
        return exhausted_ ? 0 : v;
    }

    // The next n bits without taking them; bits past the end of the data read
    // as 0. Table-driven decoders look ahead by their longest code, which can
    // be more than the last symbol of the stream needs.
    std::uint32_t peek(unsigned n) {
        fill(n);
        return static_cast<std::uint32_t>(acc_ & Mask(n));
    }

    // Drops n bits, usually after peek(); dropping more than are left makes
    // the reader exhausted.
    void skip(unsigned n) {
        fill(n);
        if (n > count_) {
            exhausted_ = true;
            acc_ = 0;
            count_ = 0;
            return;
        }
        acc_ >>= n;
        count_ -= n;
    }

    bool exhausted() const { return exhausted_; }

private:
    static std::uint64_t Mask(unsigned n) { return (std::uint64_t{1} << n) - 1; }

    // Tops the accumulator up to at least n bits, or to whatever is left.
    // Up to 32 wanted plus 7 left over stays well inside 64 bits.
    void fill(unsigned n) {
        while (count_ < n && !exhausted_) {
            if (pos_ == len_) {
                if (at_end_) return;
                len_ = in_.read(buf_);
                pos_ = 0;
                if (len_ == 0) {
                    at_end_ = true;
                    return;
                }
            }
            acc_ |= static_cast<std::uint64_t>(buf_[pos_++]) << count_;
            count_ += 8;
        }
    }

    InputStream& in_;
    std::array<std::uint8_t, 4096> buf_{};
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
    std::uint64_t acc_ = 0;
    unsigned count_ = 0;
    // at_end_: the stream has said it has no more; exhausted_: a field ran past that.
    bool at_end_ = false;
    bool exhausted_ = false;
};

}  // namespace zmi::zip::legacy
