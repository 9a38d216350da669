// The single-byte code pages that archive texts are converted from on POSIX,
// by their Windows numbers: bytes below 0x80 are ASCII in each of them.
#pragma once

#include <array>
#include <cstddef>

namespace zmi::report::codepages {

struct Page {
    unsigned number;
    std::array<char16_t, 128> upper;  // the code point of each byte from 0x80
};

extern const Page kPages[];
extern const std::size_t kPageCount;

}  // namespace zmi::report::codepages
