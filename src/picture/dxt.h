// The block-compressed pixels of DDS and IWI files: 4x4 pixels a block, rows
// of blocks from the top left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zmi::picture {

enum class Dxt { Dxt1, Dxt3, Dxt5 };

std::size_t DxtBlockBytes(Dxt kind);
// Whole blocks: a side that is not a multiple of 4 takes the next one.
std::size_t DxtLevelBytes(Dxt kind, int width, int height);

// Writes width x height pixels (0xAARRGGBB, straight alpha) to out, which
// holds that many; blocks holds at least DxtLevelBytes. The pixels of the
// last row and column of blocks past the sides are dropped.
void DecodeDxt(Dxt kind, std::span<const std::uint8_t> blocks, int width, int height,
               std::uint32_t* out);

}  // namespace zmi::picture
