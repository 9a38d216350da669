// An archive read through a stream, as Explorer hands one to a thumbnail
// provider it may run in another process, without the file's path.
#pragma once

#include "zip/source.h"

#include <objidl.h>

#include <memory>
#include <string>

namespace zmi::shell {

// A source over the stream, which it holds a reference on; each source seeks
// before it reads, so several over the same stream do not disturb each other
// as long as they are read one at a time (which one apartment ensures).
// Raises zip::EFOpenError when the stream cannot tell its size.
std::unique_ptr<zip::ByteSource> OpenStreamSource(IStream* stream);

// The name the stream gives itself (often the file's name, which tells the
// archive's kind by its extension); empty when it gives none.
std::wstring StreamName(IStream* stream);

}  // namespace zmi::shell
