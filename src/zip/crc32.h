// The CRC-32 that ZIP records for each entry (zlib's, reflected polynomial
// 0xEDB88320), computed over an entry's output as it is decoded.
#pragma once

#include <cstdint>
#include <span>

namespace zmi::zip {

// Continues `crc` (0 for none yet, or what an earlier call returned) over
// `bytes`; the same value as zlib's crc32(), for any length.
std::uint32_t Crc32(std::uint32_t crc, std::span<const std::uint8_t> bytes);

}  // namespace zmi::zip
