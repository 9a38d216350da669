/*
 * Computes an MD4 digest incrementally and folds it into a signed 32-bit checksum. Update cuts the
 * input into 64-byte blocks, holding a partial one in buffer_ between calls, and Block mixes each
 * into state_. Final pads through Update itself, so it changes the state it reads from.
 */
#include "zip/md4.h"

#include <algorithm>

namespace zmi::zip {
namespace {

// s must lie in 1 to 31: at 0 the right shift would be by 32, which is undefined for a 32-bit
// value.
std::uint32_t Rotl(std::uint32_t x, int s) {
    return (x << s) | (x >> (32 - s));
}
// Picks bit by bit: y where x has a 1, z where it has a 0.
std::uint32_t F(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
    return (x & y) | (~x & z);
}
// The majority of the three bits at each position.
std::uint32_t G(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
    return (x & y) | (x & z) | (y & z);
}
std::uint32_t H(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
    return x ^ y ^ z;
}

}  // namespace

void Md4::Block(const std::uint8_t* block) {
    std::uint32_t x[16];
    // Unrolled, so that every shift and word index is a constant: a million
    // records' checksum is some milliseconds otherwise.
#pragma GCC unroll 16
    for (int i = 0; i < 16; ++i)
        x[i] = std::uint32_t{block[4 * i]} | (std::uint32_t{block[4 * i + 1]} << 8) |
               (std::uint32_t{block[4 * i + 2]} << 16) | (std::uint32_t{block[4 * i + 3]} << 24);
    std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    // The three rounds of the RFC, each as its order of words and its shifts.
    static constexpr int kShifts1[4] = {3, 7, 11, 19};
#pragma GCC unroll 16
    for (int i = 0; i < 16; ++i) {
        const std::uint32_t t = Rotl(a + F(b, c, d) + x[i], kShifts1[i % 4]);
        // The order matters: each variable is read before it is overwritten. Sixteen turns bring
        // the four back to their own roles.
        a = d, d = c, c = b, b = t;
    }
    static constexpr int kOrder2[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
    static constexpr int kShifts2[4] = {3, 5, 9, 13};
#pragma GCC unroll 16
    for (int i = 0; i < 16; ++i) {
        const std::uint32_t t = Rotl(a + G(b, c, d) + x[kOrder2[i]] + 0x5a827999, kShifts2[i % 4]);
        a = d, d = c, c = b, b = t;
    }
    static constexpr int kOrder3[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
    static constexpr int kShifts3[4] = {3, 9, 11, 15};
#pragma GCC unroll 16
    for (int i = 0; i < 16; ++i) {
        const std::uint32_t t = Rotl(a + H(b, c, d) + x[kOrder3[i]] + 0x6ed9eba1, kShifts3[i % 4]);
        a = d, d = c, c = b, b = t;
    }
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
}

void Md4::Update(std::span<const std::uint8_t> bytes) {
    length_ += bytes.size();
    while (!bytes.empty()) {
        // With 10 bytes buffered, 100 more first fill the block with 54, and the other 46 wait in
        // the buffer.
        if (buffered_ == 0 && bytes.size() >= buffer_.size()) {
            Block(bytes.data());
            bytes = bytes.subspan(buffer_.size());
            continue;
        }
        const std::size_t n = std::min(bytes.size(), buffer_.size() - buffered_);
        std::copy_n(bytes.data(), n, buffer_.data() + buffered_);
        buffered_ += n;
        bytes = bytes.subspan(n);
        if (buffered_ == buffer_.size()) {
            Block(buffer_.data());
            buffered_ = 0;
        }
    }
}

std::array<std::uint8_t, 16> Md4::Final() {
    // Taken before the padding, which Update also adds to length_.
    const std::uint64_t bits = length_ * 8;
    const std::uint8_t one = 0x80;
    // With 60 bytes buffered this makes 61, so the zeros complete that block and run on to 56 in
    // another.
    Update({&one, 1});
    const std::uint8_t zero = 0;
    while (buffered_ != 56) Update({&zero, 1});
    std::array<std::uint8_t, 8> tail;
    for (int k = 0; k < 8; ++k) tail[k] = static_cast<std::uint8_t>(bits >> (8 * k));
    // Fills bytes 56 to 63, which makes Update run the last Block.
    Update(tail);
    std::array<std::uint8_t, 16> digest;
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k)
            digest[4 * i + k] = static_cast<std::uint8_t>(state_[i] >> (8 * k));
    return digest;
}

std::int32_t PureChecksum::Value() const {
    // Final alters its object, so a copy is finished and more words can still be added afterwards.
    Md4 md4 = md4_;
    md4.Update(std::span(words_).first(filled_));
    const auto digest = md4.Final();
    std::uint32_t folded = 0;
    for (int i = 0; i < 4; ++i)
        folded ^= std::uint32_t{digest[4 * i]} | (std::uint32_t{digest[4 * i + 1]} << 8) |
                  (std::uint32_t{digest[4 * i + 2]} << 16) |
                  (std::uint32_t{digest[4 * i + 3]} << 24);
    return static_cast<std::int32_t>(folded);
}

}  // namespace zmi::zip
