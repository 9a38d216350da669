// The four COM classes beside the property sheet handler through which
// Explorer shows a map archive at a glance: its thumbnail (a map's picture),
// its info tip and property store (its maps, in the tip and the Details
// view), and its preview. Made by the module's class factories like the
// handler, and counted in the same DllCanUnloadNow.
#pragma once

#include "win/com/class_factory.h"

#include <windows.h>

#include <string_view>

namespace zmi::shell {

// The thumbnail: IThumbnailProvider with IInitializeWithStream (Vista and
// later, perhaps out of process), and IExtractImage with IPersistFile
// (Windows XP's thumbnail view).
inline constexpr std::wstring_view kThumbnailClsid = L"{8E455583-50AE-4757-973E-F2C85904AA34}";
inline constexpr std::wstring_view kThumbnailClassName = L"Thumbnail";
inline constexpr std::wstring_view kThumbnailDescription = L">Zarn< MapInfo Thumbnail";

// The info tip: IQueryInfo with IPersistFile.
inline constexpr std::wstring_view kInfoTipClsid = L"{1D911377-6852-4A8B-B0C5-2AADD0895BDC}";
inline constexpr std::wstring_view kInfoTipClassName = L"InfoTip";
inline constexpr std::wstring_view kInfoTipDescription = L">Zarn< MapInfo Info Tip";

// The property store: IPropertyStore with IInitializeWithStream, through which
// the Details view, the Details pane and Windows Search read an archive's maps.
inline constexpr std::wstring_view kPropertiesClsid = L"{CF7BC27E-1938-499E-8C84-01A9C5813EBA}";
inline constexpr std::wstring_view kPropertiesClassName = L"Properties";
inline constexpr std::wstring_view kPropertiesDescription = L">Zarn< MapInfo Properties";

// The preview: IPreviewHandler with IInitializeWithStream, the preview pane's
// view of an archive's maps and pictures.
inline constexpr std::wstring_view kPreviewClsid = L"{08510EE1-E12D-4D8F-905A-DB795D33E262}";
inline constexpr std::wstring_view kPreviewClassName = L"Preview";
inline constexpr std::wstring_view kPreviewDescription = L">Zarn< MapInfo Preview";

// How the class factories make each one, defined in its own file.
win::com::MakeFunction MakeThumbnail, MakeInfoTip, MakeProperties, MakePreview;
using ThumbnailMaker = win::com::MakerOf<MakeThumbnail>;
using InfoTipMaker = win::com::MakerOf<MakeInfoTip>;
using PropertiesMaker = win::com::MakerOf<MakeProperties>;
using PreviewMaker = win::com::MakerOf<MakePreview>;

}  // namespace zmi::shell
