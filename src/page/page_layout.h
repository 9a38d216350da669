#pragma once

#include "win/layout.h"

#include <cstddef>

namespace zmi::page {

// The page's 34 controls in creation order, the order of the layout's
// table: the one list of their names, for the enumeration that code uses and
// for the names that the table must hold at those places. The level shot is
// last, so that the controls before it keep the identifiers tools know.
#define ZMI_MAP_INFO_PAGE_CONTROLS(X) \
    X(lFnToken)                       \
    X(lFullname)                      \
    X(lMapLabel)                      \
    X(lCount)                         \
    X(imgFileType)                    \
    X(lFiletype)                      \
    X(Bevel1)                         \
    X(imgYes)                         \
    X(imgNo)                          \
    X(imgCod1)                        \
    X(imgCod2)                        \
    X(Image1)                         \
    X(lMapName)                       \
    X(pGameTypes)                     \
    X(Label1)                         \
    X(Label2)                         \
    X(imgDM)                          \
    X(Label3)                         \
    X(imgTDM)                         \
    X(Label4)                         \
    X(imgCTF)                         \
    X(Label5)                         \
    X(imgSD)                          \
    X(Label6)                         \
    X(imgHQ)                          \
    X(lBel)                           \
    X(imgBEL)                         \
    X(lRe)                            \
    X(imgRE)                          \
    X(v)                              \
    X(Bevel2)                         \
    X(cMapList)                       \
    X(cmdCopy)                        \
    X(imgLevelShot)

// A control of the page: its index in the layout's table.
enum class PageControl : std::size_t {
#define ZMI_PAGE_CONTROL_ENUMERATOR(name) name,
    ZMI_MAP_INFO_PAGE_CONTROLS(ZMI_PAGE_CONTROL_ENUMERATOR)
#undef ZMI_PAGE_CONTROL_ENUMERATOR
};

constexpr std::size_t IndexOf(PageControl control) {
    return static_cast<std::size_t>(control);
}

// The MapInfo page as designed: the form's settings and its controls in
// creation order, each at the index of its PageControl.
extern const win::FormLayout kMapInfoPageLayout;

// The pictures stored with the layout, as resource names.
inline constexpr const char* kPictureYes = "ZMI_YES";
inline constexpr const char* kPictureNo = "ZMI_NO";
inline constexpr const char* kPictureCod1 = "ZMI_COD1";
inline constexpr const char* kPictureCod2 = "ZMI_COD2";
inline constexpr const char* kPictureBanner = "ZMI_BANNER";

}  // namespace zmi::page
