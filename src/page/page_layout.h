#pragma once

#include "win/layout.h"

namespace zmi::page {

// The MapInfo page as designed: the form's settings and its 33 controls in
// creation order.
extern const win::FormSpec kMapInfoPageLayout;

// The pictures stored with the layout, as resource names.
inline constexpr const char* kPictureYes = "ZMI_YES";
inline constexpr const char* kPictureNo = "ZMI_NO";
inline constexpr const char* kPictureCod1 = "ZMI_COD1";
inline constexpr const char* kPictureCod2 = "ZMI_COD2";
inline constexpr const char* kPictureBanner = "ZMI_BANNER";

}  // namespace zmi::page
