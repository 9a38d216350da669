// The MapInfo page: what the user sees of an archive in its Properties dialog.
#pragma once

#include "mapinfo/map_info.h"
#include "win/form.h"
#include "win/page_host.h"

#include <memory>

namespace zmi::page {

class TSxShellPropSheetForm1 final : public win::Form {
public:
    TSxShellPropSheetForm1(HWND parent, const win::PageOwner& owner);
    ~TSxShellPropSheetForm1() override;

    // The page class as the host creates it.
    static std::unique_ptr<win::Form> Create(HWND parent, const win::PageOwner& owner);

    win::Control &lFnToken, &lFullname, &cMapList, &lMapLabel, &lCount, &imgFileType, &lFiletype,
        &Bevel1, &pGameTypes, &Label1, &Label2, &imgDM, &Label3, &imgTDM, &Label4, &imgCTF, &Label5,
        &imgSD, &Label6, &imgHQ, &lBel, &imgBEL, &lRe, &imgRE, &v, &Bevel2, &imgYes, &imgNo,
        &imgCod1, &imgCod2, &Image1, &lMapName, &cmdCopy;

    // The event handlers, bound in the layout.
    void SxShellPropSheetFormCreate();
    void cMapListChange();
    void cmdCopyClick();
    void Image1Click();

private:
    void ShowMaps();
    void ShowMap(int Index);
    void SetIndicator(win::Control& Image, bool Flag);

    // The indicators in the order of the game types.
    win::Control& Indicator(std::size_t row);

    const win::PageOwner& owner_;
    std::unique_ptr<const TMapInfo> MapInfo;
};

}  // namespace zmi::page
