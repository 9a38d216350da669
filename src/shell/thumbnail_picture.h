// The thumbnail Explorer shows in place of an archive's icon (made by the
// core's thumbnail, as the tool's is) in a DIB section.
#pragma once

#include "picture/picture.h"
#include "win/handles.h"

#include <windows.h>

#include <optional>

namespace zmi::shell {

// A top-down 32-bit DIB section of the picture at its own size. Its pixels
// keep straight alpha, as the thumbnail cache takes a bitmap it is told has
// an alpha channel; with a background they are blended over it and opaque,
// for hosts that draw the bitmap as it is.
win::Bitmap ThumbnailBitmap(const picture::Image& image,
                            std::optional<COLORREF> background = std::nullopt);

}  // namespace zmi::shell
