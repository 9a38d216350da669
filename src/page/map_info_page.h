// The MapInfo page: what the user sees of an archive in its Properties dialog.
#pragma once

#include "mapinfo/map_info.h"
#include "page/page_layout.h"
#include "win/form.h"
#include "win/page_host.h"

#include <array>
#include <cstddef>
#include <memory>
#include <string>

namespace zmi::page {

class TSxShellPropSheetForm1 final : public win::Form {
public:
    TSxShellPropSheetForm1(HWND parent, const win::PageOwner& owner);
    ~TSxShellPropSheetForm1() override;

    // The page class as the host creates it.
    static std::unique_ptr<win::Form> Create(HWND parent, const win::PageOwner& owner);

    // The event handlers, bound in the layout.
    void SxShellPropSheetFormCreate();
    void cMapListChange();
    void cmdCopyClick();
    void Image1Click();

private:
    win::Control& Get(PageControl id) { return control(IndexOf(id)); }

    // A map's picture as the page shows it, made once and kept for the
    // page's life: empty where the map has none that can be shown.
    struct LevelShot {
        bool made = false;
        win::Picture picture;  // at the box's size in the screen's pixels
        std::string entry;     // where it came from, as stored
    };

    void PlaceTexts();
    void ShowMaps();
    void ShowMap(int Index);
    void ShowLevelShot(int Index);
    const LevelShot& LevelShotOf(int Index);
    void SetIndicator(win::Control& Image, bool Flag);

    // The indicators in the order of the game types.
    win::Control& Indicator(std::size_t row);

    const win::PageOwner& owner_;
    std::unique_ptr<const TMapInfo> MapInfo;
    std::array<LevelShot, TMapInfo::kSlots> levelShots_;
};

}  // namespace zmi::page
