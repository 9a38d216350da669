#include "page/map_info_page.h"

#include "mapinfo/game_types.h"
#include "mapinfo/strings.h"
#include "page/page_fit.h"
#include "page/page_layout.h"
#include "picture/picture.h"
#include "shell/archive_text.h"
#include "win/activation_context.h"
#include "win/clipboard.h"
#include "win/resources.h"
#include "win/text.h"
#include "win/version.h"

#include <shellapi.h>

#include <array>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace zmi::page {
namespace {

constexpr unsigned kSiteAddressId = 65164;
constexpr int kPanelAllRows = 202;
constexpr int kPanelFiveRows = 154;

// The reader's warnings are texts of our table, shown in the user's language;
// what the archive reader says itself is shown as it says it.
std::wstring WarningText(HMODULE resources, std::string_view text) {
    for (const auto& [english, id] :
         {std::pair{strings::SWarnDescriptionTooLarge, strings::SWarnDescriptionTooLargeId},
          std::pair{strings::SWarnBudgetSpent, strings::SWarnBudgetSpentId}})
        if (text == english) return win::LoadText(resources, id);
    return win::WideFromAnsi(text);
}

}  // namespace

using enum PageControl;

TSxShellPropSheetForm1::TSxShellPropSheetForm1(HWND parent, const win::PageOwner& owner)
    : Form(kMapInfoPageLayout, parent, win::ThisModule()), owner_(owner) {}

TSxShellPropSheetForm1::~TSxShellPropSheetForm1() = default;

std::unique_ptr<win::Form> TSxShellPropSheetForm1::Create(HWND parent,
                                                          const win::PageOwner& owner) {
    return std::make_unique<TSxShellPropSheetForm1>(parent, owner);
}

win::Control& TSxShellPropSheetForm1::Indicator(std::size_t row) {
    static constexpr std::array<PageControl, kGameTypes.size()> kIndicators = {
        imgDM, imgTDM, imgCTF, imgSD, imgHQ, imgBEL, imgRE};
    return Get(kIndicators.at(row));
}

void TSxShellPropSheetForm1::SxShellPropSheetFormCreate() {
    // First, so that the page shows its texts whole also when the archive
    // cannot be read.
    PlaceTexts();
    const std::string path = owner_.FirstSelectedPath();
    TMapInfoOptions options;
    options.opener = owner_.FirstSelectedOpener();
    // Each warning of the reader is a box the user closes before reading goes
    // on. The box names no entry, so the same text again for the next entry
    // would tell nothing new: each text is shown once per archive read.
    options.onMessage = [shown = std::set<std::string>(),
                         resources = resources()](const zip::Message& m) mutable {
        if (!shown.insert(std::string(m.caption) + '\0' + std::string(m.text)).second) return;
        ::MessageBoxW(nullptr, WarningText(resources, m.text).c_str(),
                      win::WideFromAnsi(m.caption).c_str(), MB_OK);
    };
    MapInfo = std::make_unique<const TMapInfo>(path, std::move(options));

    if (!MapInfo->IsCod2) {
        Get(lFiletype).SetCaption(win::LoadText(resources(), strings::SKindCod1Id));
        Get(imgFileType).SetPicture(Get(imgCod1).picture());
        Get(pGameTypes).SetHeight(kPanelAllRows);
    } else {
        Get(imgFileType).SetPicture(Get(imgCod2).picture());
        Get(lFiletype).SetCaption(win::LoadText(resources(), strings::SKindCod2Id));
        Get(pGameTypes).SetHeight(kPanelFiveRows);
    }
    const win::WindowsVersion& version = win::TheWindowsVersion();
    Get(Image1).SetVisible(version.IsXP() || version.IsServer2003());
    ShowMaps();
}

// The page's own texts as the page's font draws them, each where it fits;
// the layout's places where they fit as designed. The texts that come from
// the archive are not ours to fit: they size themselves when shown.
void TSxShellPropSheetForm1::PlaceTexts() {
    const auto measure = [this](PageControl id) -> MeasureText {
        return [&control = Get(id)](int wrapWidth) {
            const SIZE size = control.TextExtent(wrapWidth);
            return TextExtent{size.cx, size.cy};
        };
    };
    FitTexts texts{measure(lFnToken), measure(lMapLabel), measure(cmdCopy), measure(Label1), {}};
    static constexpr std::array<PageControl, kGameTypeRows> kCaptions = {
        Label2, Label3, Label4, Label5, Label6, lBel, lRe};
    for (std::size_t row = 0; row < kCaptions.size(); ++row)
        texts.captions[row] = measure(kCaptions[row]);
    const PageFit fit = FitPage(texts, Dpi());

    const auto place = [this](PageControl id, const FitBox& box) {
        Get(id).Place(box.left, box.top, box.width, box.height);
    };
    place(lFnToken, fit.mapNameLabel);
    place(lMapLabel, fit.gameNameLabel);
    place(cmdCopy, fit.copy);
    place(Label1, fit.title);
    for (std::size_t row = 0; row < kCaptions.size(); ++row)
        place(kCaptions[row], fit.captions[row]);
    place(imgLevelShot, fit.shot);
    // The values move right of labels that need it; the list keeps its right edge.
    for (const PageControl value : {lFullname, cMapList, lMapName}) {
        const RECT r = Get(value).Bounds();
        const int right = value == cMapList ? r.right : fit.valueLeft + (r.right - r.left);
        Get(value).Place(fit.valueLeft, r.top, right - fit.valueLeft, r.bottom - r.top);
    }
}

void TSxShellPropSheetForm1::ShowMaps() {
    const int count = MapInfo->Count;
    Get(lFullname).SetVisible(count < 2);
    Get(cMapList).SetVisible(count > 1);
    if (count == 0) {
        for (const PageControl c : {lFnToken, lFullname, lMapLabel, lMapName, pGameTypes, cmdCopy})
            Get(c).SetVisible(false);
    } else if (count == 1) {
        Get(lFullname).SetCaption(shell::ShownName(MapInfo->Maps[0]));
    } else {
        for (int i = 0; i < count; ++i)
            Get(cMapList).AddItem(shell::ShownName(MapInfo->Maps[static_cast<std::size_t>(i)]));
        Get(cMapList).SetItemIndex(0);
    }
    Get(lCount).SetCaption(win::CountText(resources(), count));
    ShowMap(0);
}

void TSxShellPropSheetForm1::ShowMap(int Index) {
    const TMapInfoRecord& map = MapInfo->Maps.at(static_cast<std::size_t>(Index));
    Get(lMapName).SetCaption(map.MapName);
    for (std::size_t row = 0; row < kGameTypes.size(); ++row) {
        // Call of Duty 2 rows past the fifth lie outside the panel and get no picture.
        if (!kGameTypes[row].cod2 && MapInfo->IsCod2) continue;
        SetIndicator(Indicator(row), map.*kGameTypes[row].flag);
    }
    ShowLevelShot(Index);
}

void TSxShellPropSheetForm1::ShowLevelShot(int Index) {
    const LevelShot& shot = LevelShotOf(Index);
    win::Control& box = Get(imgLevelShot);
    box.SetPicture(shot.picture);
    box.SetHint(shot.entry);
    box.SetVisible(!shot.picture.empty());
}

// Read and decoded when the map is first shown rather than with the table,
// so that the page appears as soon as the maps are known.
const TSxShellPropSheetForm1::LevelShot& TSxShellPropSheetForm1::LevelShotOf(int Index) {
    LevelShot& shot = levelShots_.at(static_cast<std::size_t>(Index));
    if (shot.made) return shot;
    shot.made = true;
    // A picture that cannot be shown leaves the map without one, never with a box.
    try {
        const std::optional<TLevelShot> stored = MapInfo->ReadLevelShot(Index);
        if (!stored) return shot;
        const std::optional<picture::Image> image = picture::Decode(stored->Format, stored->View());
        const SIZE size = Get(imgLevelShot).ClientSize();
        if (!image || size.cx < 1 || size.cy < 1) return shot;
        // Made for the box's pixels with the decoders' smoothing filter: the
        // box then draws it as it is, whatever the screen's DPI.
        picture::Image scaled = picture::Scale(*image, size.cx, size.cy);
        shot.picture = win::Picture::FromPixels(scaled.width, scaled.height, scaled.hasAlpha,
                                                std::move(scaled.pixels));
        shot.entry = stored->Entry;
    } catch (...) {
        shot.picture = {};
        shot.entry.clear();
    }
    return shot;
}

void TSxShellPropSheetForm1::SetIndicator(win::Control& Image, bool Flag) {
    Image.SetPicture(Flag ? Get(imgYes).picture() : Get(imgNo).picture());
}

void TSxShellPropSheetForm1::cMapListChange() {
    const int index = Get(cMapList).ItemIndex();
    // Only a pick of a listed map changes what is shown.
    if (MapInfo && index >= 0 && index < MapInfo->Count) ShowMap(index);
}

void TSxShellPropSheetForm1::cmdCopyClick() {
    win::SetClipboardText(hwnd(), Get(lMapName).Caption());
}

void TSxShellPropSheetForm1::Image1Click() {
    const std::string address = win::LoadResString(resources(), kSiteAddressId);
    ::ShellExecuteA(nullptr, "open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace zmi::page
