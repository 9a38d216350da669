// A read-only mapping of a file that survives the file being cut under it.
//
// POSIX has no share modes: while we read, another program may truncate the
// file, and touching a mapped page past its new end raises SIGBUS, which
// would end the process. While a view lives, a SIGBUS handler puts a page of
// zeros where such a page was, marks the view damaged and lets the read go
// on; the reader then finds no valid record in the zeros, and the caller can
// ask whether that is what happened. Faults outside our views go on to the
// handler that was there before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zmi::zip::posix {

class MappedView {
public:
    // Maps the bytes of fd from offset to size; an empty view where the
    // system refuses (the caller then reads instead).
    MappedView(int fd, std::uint64_t offset, std::uint64_t size);
    ~MappedView();
    MappedView(const MappedView&) = delete;
    MappedView& operator=(const MappedView&) = delete;

    std::span<const std::uint8_t> bytes() const { return bytes_; }
    // Some of its pages vanished while it was read (the file was cut).
    bool damaged() const;

private:
    void* map_ = nullptr;
    std::size_t length_ = 0;
    int slot_ = -1;
    std::span<const std::uint8_t> bytes_;
};

}  // namespace zmi::zip::posix
