// The single-byte code pages that archive texts are converted from on POSIX,
// by their Windows numbers: bytes below 0x80 are ASCII in each of them.
#pragma once

#include <cstddef>

namespace zmi::text::codepages {

struct Page {
    unsigned number;
    // Where the page is not ISO 8859-1 (each byte its own code point) from
    // 0x80 on: runs of a first byte, how many, and their code points; 0 ends.
    const char16_t* runs;
};

extern const Page kPages[];
extern const std::size_t kPageCount;

}  // namespace zmi::text::codepages
