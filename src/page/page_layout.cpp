/*
 * Builds the MapInfo page's form description as compile-time data and refuses to compile if that
 * data disagrees with the code that relies on it. Small helpers fill in the entries that repeat,
 * the table gathers them with the individual ones, and the form layout at the end hands the table
 * out together with the window's settings and event handlers. In between, compile-time checks
 * compare the table with the control enumeration, which code uses as an index into it, and with
 * the default design from which the text fitting computes its positions. Nothing here runs when
 * the page opens, so a mistake in order, name or place shows up as a build error.
 */
#include "page/page_layout.h"

#include "mapinfo/game_types.h"
#include "mapinfo/strings.h"
#include "page/map_info_page.h"
#include "page/page_fit.h"

#include <array>
#include <string_view>

namespace zmi::page {
namespace {

using win::Align;
using win::Bind;
using win::ControlKind;
using win::ControlLayout;
using win::kAnchorBottom;
using win::kAnchorLeft;
using win::kAnchorRight;
using win::kAnchorTop;
using Page = TSxShellPropSheetForm1;

// Short names for the three kinds that the table repeats; Panel, ComboBox and Button occur once
// each and are spelled out there.
constexpr ControlKind Label = ControlKind::Label;
constexpr ControlKind Image = ControlKind::Image;
constexpr ControlKind Bevel = ControlKind::Bevel;

// One game-type row of the panel: its label and, 24 pixels further down per
// row, its 16 x 16 indicator.
constexpr ControlLayout RowLabel(const char* name, int k, int width) {
    // Row k also selects entry k of kGameTypes, so the captions follow that table's order and the
    // indicator of the same k must stand for the same game type. Row 3, for example, has its label
    // at 34 + 72 = 106. The place is relative to the panel, not the page.
    return {.name = name,
            .kind = Label,
            .parent = "pGameTypes",
            .left = 36,
            .top = 34 + 24 * k,
            .width = width,
            .height = 13,
            .captionId = kGameTypes[static_cast<std::size_t>(k)].captionId,
            .autoSize = true};
}
constexpr ControlLayout RowIndicator(const char* name, int k) {
    // The indicator starts one pixel above its label, and its middle is at 41 + 24 * k, the line
    // on which FitPage centres a caption that wraps. The last row, k = 6, runs from 177 to 193 and
    // so ends above the bevel at 201.
    return {.name = name,
            .kind = Image,
            .parent = "pGameTypes",
            .left = 8,
            .top = 33 + 24 * k,
            .width = 16,
            .height = 16};
}

// A picture the page only copies into the controls that show it: the yes and
// no indicators and the two emblems, square, never shown themselves.
constexpr ControlLayout StockPicture(const char* name, int left, int top, int side,
                                     std::string_view picture) {
    // The places matter only to a designer: some of these pictures overlap the banner, which
    // starts at 394, and that stays unseen because they are hidden.
    return {.name = name,
            .kind = Image,
            .left = left,
            .top = top,
            .width = side,
            .height = side,
            .picture = picture,
            .visible = false,
            .autoSize = true};
}

// An entry's position is its PageControl value, so a new control goes into
// ZMI_MAP_INFO_PAGE_CONTROLS and into this table at the same place. Creation order is not tab
// order: the list has tabOrder 0, the panel 1 and Copy 2, wherever they stand here. The name label
// and the list share the left edge 108 and the same row. Entries with a parent are placed from
// that parent's corner, so the level shot at 150 in the panel lies at 160 on the page.
constexpr std::array kControls = {
    ControlLayout{.name = "lFnToken",
                  .kind = Label,
                  .left = 10,
                  .top = 71,
                  .width = 54,
                  .height = 13,
                  .captionId = strings::SLabelMapNameId,
                  .autoSize = true,
                  .wordWrap = true},
    ControlLayout{.name = "lFullname",
                  .kind = Label,
                  .left = 108,
                  .top = 71,
                  .width = 44,
                  .height = 13,
                  .caption = "lFullname",
                  .autoSize = true},
    ControlLayout{.name = "lMapLabel",
                  .kind = Label,
                  .left = 10,
                  .top = 101,
                  .width = 75,
                  .height = 13,
                  .captionId = strings::SLabelInGameNameId,
                  .autoSize = true},
    ControlLayout{.name = "lCount",
                  .kind = Label,
                  .left = 70,
                  .top = 31,
                  .width = 6,
                  .height = 13,
                  .caption = "0",
                  .autoSize = true},
    ControlLayout{.name = "imgFileType",
                  .kind = Image,
                  .left = 10,
                  .top = 10,
                  .width = 40,
                  .height = 40,
                  .center = true},
    ControlLayout{.name = "lFiletype",
                  .kind = Label,
                  .left = 70,
                  .top = 16,
                  .width = 186,
                  .height = 13,
                  .captionId = strings::SKindCod1Id,
                  .autoSize = true},
    ControlLayout{
        .name = "Bevel1", .kind = Bevel, .left = 10, .top = 58, .width = 319, .height = 1},
    StockPicture("imgYes", 16, 384, 16, kPictureYes),
    StockPicture("imgNo", 40, 384, 16, kPictureNo),
    StockPicture("imgCod1", 64, 368, 40, kPictureCod1),
    StockPicture("imgCod2", 120, 368, 40, kPictureCod2),
    ControlLayout{.name = "Image1",
                  .kind = Image,
                  .left = 9,
                  .top = 394,
                  .width = 320,
                  .height = 60,
                  .picture = kPictureBanner,
                  .autoSize = true,
                  .anchors = kAnchorLeft | kAnchorBottom,
                  .hintId = strings::SBannerHintId,
                  .handCursor = true,
                  .onClick = Bind<&Page::Image1Click>},
    ControlLayout{.name = "lMapName",
                  .kind = Label,
                  .left = 108,
                  .top = 101,
                  .width = 49,
                  .height = 13,
                  .caption = "lMapName",
                  .autoSize = true},
    ControlLayout{.name = "pGameTypes",
                  .kind = ControlKind::Panel,
                  .left = 10,
                  .top = 130,
                  .width = 319,
                  .height = 202,
                  .tabOrder = 1},
    ControlLayout{.name = "Label1",
                  .kind = Label,
                  .parent = "pGameTypes",
                  .left = 0,
                  .top = 9,
                  .width = 116,
                  .height = 13,
                  .captionId = strings::SLabelGameTypesId,
                  .autoSize = true},
    RowLabel("Label2", 0, 58),
    RowIndicator("imgDM", 0),
    RowLabel("Label3", 1, 87),
    RowIndicator("imgTDM", 1),
    RowLabel("Label4", 2, 83),
    RowIndicator("imgCTF", 2),
    RowLabel("Label5", 3, 96),
    RowIndicator("imgSD", 3),
    RowLabel("Label6", 4, 66),
    RowIndicator("imgHQ", 4),
    RowLabel("lBel", 5, 94),
    RowIndicator("imgBEL", 5),
    RowLabel("lRe", 6, 43),
    RowIndicator("imgRE", 6),
    ControlLayout{.name = "v",
                  .kind = Bevel,
                  .parent = "pGameTypes",
                  .left = 0,
                  .top = 201,
                  .width = 319,
                  .height = 1,
                  .align = Align::Bottom},
    ControlLayout{.name = "Bevel2",
                  .kind = Bevel,
                  .parent = "pGameTypes",
                  .left = 0,
                  .top = 0,
                  .width = 319,
                  .height = 1,
                  .align = Align::Top},
    ControlLayout{.name = "cMapList",
                  .kind = ControlKind::ComboBox,
                  .left = 108,
                  .top = 68,
                  .width = 222,
                  .height = 21,
                  .anchors = kAnchorLeft | kAnchorTop | kAnchorRight,
                  .tabOrder = 0,
                  .tabStop = true,
                  .itemHeight = 13,
                  .onChange = Bind<&Page::cMapListChange>},
    ControlLayout{.name = "cmdCopy",
                  .kind = ControlKind::Button,
                  .left = 255,
                  .top = 95,
                  .width = 75,
                  .height = 25,
                  .captionId = strings::SButtonCopyId,
                  .tabOrder = 2,
                  .onClick = Bind<&Page::cmdCopyClick>},
    // The map's level shot or load screen, right of the rows, at the 4:3 of
    // the game's screen; shown only for a map that has one.
    ControlLayout{.name = "imgLevelShot",
                  .kind = Image,
                  .parent = "pGameTypes",
                  .left = 150,
                  .top = 34,
                  .width = 160,
                  .height = 120,
                  .visible = false,
                  .stretch = true},
};

// Each control where the enumeration puts it, under the name it gives.
constexpr std::array kControlNames = {
#define ZMI_PAGE_CONTROL_NAME(name) std::string_view(#name),
    ZMI_MAP_INFO_PAGE_CONTROLS(ZMI_PAGE_CONTROL_NAME)
#undef ZMI_PAGE_CONTROL_NAME
};
// The names' count comes from the macro and the table's from its entries. Equal sizes let the loop
// below index both arrays with one counter; adding a control also means raising the 34.
static_assert(kControls.size() == 34 && kControlNames.size() == kControls.size());
// Compares the characters of the names, position by position. Were imgDM and Label3 swapped in the
// table, the count would still be right, but index 16 would differ and the build would stop.
constexpr bool NamedAsEnumerated() {
    for (std::size_t i = 0; i < kControls.size(); ++i)
        if (kControls[i].name != kControlNames[i]) return false;
    return true;
}
static_assert(NamedAsEnumerated(), "the table and PageControl disagree on a control");

// The places that the fitting of the texts starts from are the table's.
constexpr const ControlLayout& At(PageControl control) {
    // Indexing by enumerator finds the right entry only because the assertion above has tied both
    // orders together.
    return kControls[IndexOf(control)];
}
// Compares the default FitDesign with the table, field by field. Gaps, paddings and the smallest
// level shot belong to no control, so they have no counterpart to compare here.
constexpr bool FitDesignedAsLaidOut() {
    using enum PageControl;
    constexpr FitDesign d;
    // Both lists are in row order, matching the k given to RowLabel and RowIndicator. A row left
    // out at the end would become enumerator 0, lFnToken, whose left of 10 is not 36, so the check
    // would fail.
    const std::array<PageControl, kGameTypeRows> captions = {Label2, Label3, Label4, Label5,
                                                             Label6, lBel,   lRe};
    const std::array<PageControl, kGameTypeRows> indicators = {imgDM, imgTDM, imgCTF, imgSD,
                                                               imgHQ, imgBEL, imgRE};
    for (std::size_t k = 0; k < captions.size(); ++k) {
        // For the last row the pitch adds 144: its label must be at 178 and its indicator at 177.
        const int pitch = d.rowPitch * static_cast<int>(k);
        if (At(captions[k]).left != d.captionLeft || At(captions[k]).top != d.captionTop + pitch ||
            At(indicators[k]).top != d.indicatorTop + pitch ||
            At(indicators[k]).width != d.indicatorSize)
            return false;
    }
    // Only the list's left edge is compared, since its box starts at 68, three pixels above the
    // text row at 71. The last term ties the margin to the level shot: 150 + 160 + 9 = 319, the
    // panel's width.
    return At(lFnToken).left == d.labelLeft && At(lFnToken).top == d.nameTop &&
           At(lFnToken).width == d.mapNameWidth && At(lMapLabel).left == d.labelLeft &&
           At(lMapLabel).top == d.gameNameTop && At(lFullname).left == d.valueLeft &&
           At(lFullname).top == d.nameTop && At(cMapList).left == d.valueLeft &&
           At(lMapName).left == d.valueLeft && At(lMapName).top == d.gameNameTop &&
           At(pGameTypes).top == d.panelTop && At(pGameTypes).width == d.panelWidth &&
           At(cmdCopy).left == d.copyLeft && At(cmdCopy).top == d.copyTop &&
           At(cmdCopy).width == d.copyWidth && At(cmdCopy).height == d.copyHeight &&
           At(Label1).left == d.titleLeft && At(Label1).top == d.titleTop &&
           At(imgLevelShot).left == d.shotLeft && At(imgLevelShot).top == d.shotTop &&
           At(imgLevelShot).width == d.shotWidth && At(imgLevelShot).height == d.shotHeight &&
           d.shotLeft + d.shotWidth + d.panelMargin == d.panelWidth;
}
// FitPage reads FitDesign and not this table, so moving a control here needs the same change
// there; otherwise texts that fit would still shift their controls.
static_assert(FitDesignedAsLaidOut(), "the fitting of the texts starts from other places");

}  // namespace

// The extern declaration in the header gives this constant external linkage, which a constexpr
// variable at namespace scope would not have by itself. The control named active is also the first
// in tab order.
constexpr win::FormLayout kMapInfoPageLayout{
    .clientWidth = 345,
    .clientHeight = 462,
    .fontName = "MS Shell Dlg 2",
    .fontHeight = -11,
    .showHint = true,
    .activeControl = "cMapList",
    .drawXPBackground = true,
    .onCreate = Bind<&Page::SxShellPropSheetFormCreate>,
    .controls = kControls,
};

// Parents and the active control are given as plain strings, which the compiler would accept
// misspelt; this check makes such a name a build error.
static_assert(win::NamesResolve(kMapInfoPageLayout), "the layout names a control it lacks");

}  // namespace zmi::page
