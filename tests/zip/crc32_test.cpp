// The CRC-32 against zlib's own, at the lengths where the folding changes
// step (none, under a block, one block, the lanes, many) and at every
// alignment within a block, whole and in pieces.
#include "zip/crc32.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zmi::zip {
namespace {

constexpr std::size_t kLengths[] = {
    0, 1, 15, 16, 17, 63, 64, 65, 255, 4096 + 7, std::size_t{1} << 20 | 3};

std::uint32_t Zlib(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
    return static_cast<std::uint32_t>(crc32(crc, bytes.data(), static_cast<uInt>(bytes.size())));
}

TEST(Crc32, MatchesZlibAtEveryLengthAndAlignment) {
    const auto data = test::Noise(kLengths[std::size(kLengths) - 1] + 16);
    for (const std::size_t n : kLengths) {
        for (std::size_t offset = 0; offset < 16; ++offset) {
            const std::span<const std::uint8_t> bytes(data.data() + offset, n);
            EXPECT_EQ(Crc32(0, bytes), Zlib(0, bytes)) << n << " bytes at " << offset;
        }
    }
}

TEST(Crc32, ContinuesAnEarlierValue) {
    const auto data = test::Noise(4096 + 7);
    for (const std::uint32_t start : {0x00000000u, 0xFFFFFFFFu, 0x12345678u, 0x80000001u})
        for (const std::size_t n : kLengths) {
            if (n > data.size()) continue;
            const std::span<const std::uint8_t> bytes(data.data(), n);
            EXPECT_EQ(Crc32(start, bytes), Zlib(start, bytes)) << n << " bytes from " << start;
        }
}

TEST(Crc32, InPiecesAsWhole) {
    const auto data = test::Noise((std::size_t{1} << 20) + 3);
    const std::uint32_t whole = Zlib(0, data);
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{17}, std::size_t{64}, std::size_t{65}, std::size_t{4096 + 7},
          std::size_t{128 * 1024}}) {
        std::uint32_t crc = 0;
        for (std::size_t at = 0; at < data.size(); at += piece)
            crc = Crc32(crc, std::span(data).subspan(at, std::min(piece, data.size() - at)));
        EXPECT_EQ(crc, whole) << "in pieces of " << piece;
    }
}

TEST(Crc32, KnownValue) {
    // The check value every CRC-32 of this polynomial gives for the digits.
    const std::uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(Crc32(0, digits), 0xCBF43926u);
    std::vector<std::uint8_t> repeated;
    for (int k = 0; k < 16; ++k) repeated.insert(repeated.end(), digits, digits + 9);
    EXPECT_EQ(Crc32(0, repeated), Zlib(0, repeated));
}

}  // namespace
}  // namespace zmi::zip
