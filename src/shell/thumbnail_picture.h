// The picture Explorer shows in place of an archive's icon: the level shot of
// its first map that has one, at 4:3 as the game shows it, in a DIB section.
#pragma once

#include "mapinfo/map_info.h"
#include "picture/picture.h"
#include "win/handles.h"

#include <windows.h>

#include <optional>

namespace zmi::shell {

// The first map's picture that decodes, at its own size; nothing when no map
// has one.
std::optional<picture::Image> FirstLevelShot(const TMapInfo& table);

// The largest 4:3 size within the box, at least 1 x 1.
SIZE FitFourByThree(SIZE box);

// A top-down 32-bit DIB section of the picture resampled to size. Its pixels
// keep straight alpha, as the thumbnail cache takes a bitmap it is told has
// an alpha channel; with a background they are blended over it and opaque,
// for hosts that draw the bitmap as it is.
win::Bitmap ThumbnailBitmap(const picture::Image& image, SIZE size,
                            std::optional<COLORREF> background = std::nullopt);

}  // namespace zmi::shell
