// MD4 (RFC 1320), and the checksum the game's engine gives an archive from its
// directory: a pure server compares it with each client's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace zmi::zip {

class Md4 {
public:
    void Update(std::span<const std::uint8_t> bytes);
    // The digest of everything given; the object is spent afterwards.
    std::array<std::uint8_t, 16> Final();

private:
    void Block(const std::uint8_t* block);

    std::array<std::uint32_t, 4> state_{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    std::array<std::uint8_t, 64> buffer_{};
    std::size_t buffered_ = 0;
    std::uint64_t length_ = 0;  // in bytes
};

// The engine's checksum of an archive: MD4 over the CRC-32 of each entry of
// the central directory whose uncompressed size is above 0, in the
// directory's stored order, each as a little-endian word; the digest's four
// little-endian words XORed, as the signed value the server prints.
class PureChecksum {
public:
    // Cheap enough to be called for every record of a large directory: the
    // words gather into a block, and MD4 runs once per sixteen of them.
    void Add(std::uint32_t crc) {
        const std::uint8_t bytes[4] = {
            static_cast<std::uint8_t>(crc), static_cast<std::uint8_t>(crc >> 8),
            static_cast<std::uint8_t>(crc >> 16), static_cast<std::uint8_t>(crc >> 24)};
        AddLittleEndian(bytes);
    }
    // The same for a CRC-32 as a record stores it, four bytes little-endian.
    void AddLittleEndian(const std::uint8_t* word) {
        std::memcpy(words_.data() + filled_, word, 4);
        filled_ += 4;
        if (filled_ == words_.size()) {
            md4_.Update(words_);
            filled_ = 0;
        }
    }
    std::int32_t Value() const;

private:
    Md4 md4_;
    std::array<std::uint8_t, 64> words_{};
    std::size_t filled_ = 0;
};

}  // namespace zmi::zip
