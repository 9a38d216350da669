#pragma once

#include "zip/stream.h"

namespace zmi::zip {

// Raw deflate (no zlib header, 32 KiB window). Corrupt data raises
// EZCompressionError; data that simply ends early stops the output there.
void Inflate(InputStream& in, OutputSink& out);

}  // namespace zmi::zip
