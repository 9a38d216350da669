/*
 * Constant tables that describe the module: kModule1 leads to the component list, whose entries
 * point at settings shared by each instance. The TSxModule1 constructor turns them into live
 * components and looks these up by name, so a renamed entry must be renamed there too.
 */
#include "module/module_layout.h"

#include <array>

namespace zmi::module {
namespace {

constexpr std::array<std::string_view, 1> kPropertySheets = {"TSxShellPropSheetForm1[0]=MapInfo,0"};

// The two handlers hold the same settings but for the file type as designed.
constexpr HandlerSettings SheetSettings(std::wstring_view fileType) {
    return {
        .clsid = L"{66040C3B-CD8F-4FA9-BA05-EBEB331AC530}",
        .description = L">Zarn< MapInfo Property Sheet",
        .extensionName = L"zarnMapInfo",
        .refreshWhenRegistered = true,
        .fileClasses = "FileClasses",
        .fileType = fileType,
        .propertySheets = kPropertySheets,
        .activateXPThemes = true,
    };
}

constexpr HandlerSettings kIWDSheet = SheetSettings(L"IWD File");
// No file type is designed here; SxModuleCreate sets one on both sheets, replacing "IWD File" as
// well.
constexpr HandlerSettings kPK3Sheet = SheetSettings(L"");

constexpr FileClassesSettings kFileClasses{.strongRegistration = false};

// IWDSheet may precede the FileClasses entry it names, because MakeComponents links only after
// making them all.
constexpr std::array kComponents = {
    ComponentLayout{.name = "IWDSheet", .kind = ComponentKind::PropSheetExt, .handler = &kIWDSheet},
    ComponentLayout{
        .name = "FileClasses", .kind = ComponentKind::FileClasses, .fileClasses = &kFileClasses},
    ComponentLayout{.name = "PK3Sheet", .kind = ComponentKind::PropSheetExt, .handler = &kPK3Sheet},
};

}  // namespace

const ModuleLayout kModule1{
    .onCreate = "SxModuleCreate",
    .components = kComponents,
};

}  // namespace zmi::module
