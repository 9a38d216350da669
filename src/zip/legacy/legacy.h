// Decoders for the compression methods of early PKZIP versions: shrunk (1),
// reduced (2 to 5) and imploded (6). Each reads the entry's compressed bytes
// from `in` and writes into `out` until `out` is full (the recorded
// uncompressed size is its limit) or the input is used up.
//
// Corrupt data never makes them read or write out of bounds: a decoder that
// meets data it cannot decode stops and returns, leaving what it wrote so far;
// the caller's CRC-32 check then rejects the entry.
#pragma once

#include "zip/stream.h"

namespace zmi::zip::legacy {

void Unshrink(InputStream& in, OutputSink& out);

// factor: 1 to 4 (methods 2 to 5).
void Unreduce(InputStream& in, OutputSink& out, int factor);

// flags: the entry's general-purpose flags; bit 1 selects the 8 KiB window,
// bit 2 the third (literal) tree.
void Explode(InputStream& in, OutputSink& out, std::uint16_t flags);

}  // namespace zmi::zip::legacy
