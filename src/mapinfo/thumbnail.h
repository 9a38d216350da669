// The picture a file manager shows in place of an archive's icon: the level
// shot of its first map that has one, at 4:3 as the game shows it. Explorer's
// thumbnail and the tool's --thumbnail are both made here, so that the two
// desktops show the same picture.
#pragma once

#include "mapinfo/map_info.h"
#include "picture/picture.h"

#include <optional>

namespace zmi::thumbnail {

// Explorer's largest thumbnail, and the largest side a thumbnail is made at:
// a caller may ask for any size, and a larger request is made at this size.
inline constexpr int kLargest = 2560;

// The first map's picture that decodes, as picture::DecodeFor makes it for a
// thumbnail of `target`; nothing when no map has one.
std::optional<picture::Image> FirstLevelShot(const TMapInfo& table, picture::Size target);

// The largest 4:3 size within the box, at least 1 x 1.
picture::Size FitFourByThree(picture::Size box);

// The first map's picture that decodes, resampled to the largest 4:3 size
// within the box (each side taken as at most kLargest); nothing when no map
// has one.
std::optional<picture::Image> Make(const TMapInfo& table, picture::Size box);

}  // namespace zmi::thumbnail
