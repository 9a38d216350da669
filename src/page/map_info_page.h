// The MapInfo page: what the user sees of an archive in its Properties dialog.
#pragma once

#include "mapinfo/map_info.h"
#include "page/page_layout.h"
#include "win/form.h"
#include "win/page_host.h"

#include <cstddef>
#include <memory>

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

    void ShowMaps();
    void ShowMap(int Index);
    void SetIndicator(win::Control& Image, bool Flag);

    // The indicators in the order of the game types.
    win::Control& Indicator(std::size_t row);

    const win::PageOwner& owner_;
    std::unique_ptr<const TMapInfo> MapInfo;
};

}  // namespace zmi::page
