// How an input of the legacy decoders' fuzz target is laid out, shared by the
// target and the seed maker so that seeds keep meaning what they were made for.
//
// Byte 0 chooses what is done with the rest:
//   bits 0-5  the decoder, as an index into kLegacyDecoders taken modulo its size;
//   bit 6     the stream hands its bytes over one at a time;
//   bit 7     bytes 1 and 2 (little-endian) are the output cap, else kOutputCap.
// The rest is the entry's compressed data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zmi::fuzz {

// A decoder as an archive selects it: by method, and for implode by the two
// flag bits it reads (the window size and the literal tree).
struct LegacyDecoder {
    std::uint16_t method;
    std::uint16_t flags;
};

inline constexpr std::array<LegacyDecoder, 9> kLegacyDecoders{{
    {1, 0},  // shrunk
    {2, 0},  // reduced, factors 1 to 4
    {3, 0},
    {4, 0},
    {5, 0},
    {6, 0},  // imploded: 4 KiB window, no literal tree
    {6, 2},  // 8 KiB window
    {6, 4},  // literal tree
    {6, 6},
}};

inline constexpr std::uint8_t kDecoderBits = 0x3F;
inline constexpr std::uint8_t kTrickle = 0x40;
inline constexpr std::uint8_t kTightCap = 0x80;

// Far beyond any map description, and every state of every decoder is within
// reach below it (a full shrink table, an 8 KiB window); yet small enough that
// a bomb, which any of them decodes from a few bytes, costs milliseconds.
inline constexpr std::uint64_t kOutputCap = std::uint64_t{2} << 20;

// The index of the decoder an archive entry would use, if it is a legacy one.
inline std::optional<std::uint8_t> DecoderIndex(std::uint16_t method, std::uint16_t flags) {
    for (std::size_t i = 0; i < kLegacyDecoders.size(); ++i) {
        const LegacyDecoder& d = kLegacyDecoders[i];
        if (d.method == method && (method != 6 || d.flags == (flags & 6)))
            return static_cast<std::uint8_t>(i);
    }
    return std::nullopt;
}

// An input for the target: decoder index plus the kTrickle bit as `selector`,
// and a tight cap when one is given.
inline std::string LegacyInput(std::uint8_t selector, std::optional<std::uint16_t> cap,
                               std::string_view stream) {
    std::string input(1, static_cast<char>(selector | (cap ? kTightCap : 0)));
    if (cap) {
        input += static_cast<char>(*cap & 0xFF);
        input += static_cast<char>(*cap >> 8);
    }
    input += stream;
    return input;
}

}  // namespace zmi::fuzz
