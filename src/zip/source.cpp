/*
 * Serves reads and views straight from bytes in memory, keeping no position between calls.
 */
#include "zip/source.h"

#include <algorithm>
#include <cstring>

namespace zmi::zip {

std::size_t BorrowedSource::readAt(std::uint64_t offset, std::span<std::uint8_t> buf) {
    if (offset >= bytes_.size()) return 0;
    // The check above keeps this subtraction from wrapping; with 10 bytes, offset 8 and room for
    // 4, n is 2.
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), bytes_.size() - offset));
    std::memcpy(buf.data(), bytes_.data() + offset, n);
    return n;
}

std::span<const std::uint8_t> BorrowedSource::View(std::uint64_t offset) {
    // Without this, an offset past the end would wrap the length below.
    if (offset >= bytes_.size()) return {};
    return {reinterpret_cast<const std::uint8_t*>(bytes_.data()) + offset,
            static_cast<std::size_t>(bytes_.size() - offset)};
}

}  // namespace zmi::zip
