// A property sheet handler component: its settings, the file class it
// registers under, and the selection of the object it serves; the page asks
// it for the first selected file.
#pragma once

#include "module/component.h"
#include "module/module_layout.h"
#include "win/page_host.h"

#include <string>
#include <vector>

namespace zmi::module {

class TSxFileClasses;

class TSxShellPropSheetExt final : public Component, public win::PageOwner {
public:
    explicit TSxShellPropSheetExt(const ComponentLayout& layout)
        : Component(layout.name), Settings(*layout.handler), FileType(Settings.fileType) {}

    const HandlerSettings& Settings;
    std::wstring FileType;
    TSxFileClasses* FileClasses = nullptr;  // the linked component of the same module
    // The file system paths of the selection, in its order; replaced by each
    // Initialize that this component serves.
    std::vector<std::wstring> SelectedPaths;
    std::wstring FolderPath;
    // Whether a live object is served by this component.
    bool Serving = false;

    std::string FirstSelectedPath() const override;
    zip::SourceOpener FirstSelectedOpener() const override;
    bool ActivateXPThemes() const override { return Settings.activateXPThemes; }
};

// One line of PropertySheets: "Class[n]=Caption,Icon".
struct PropertySheetLine {
    std::string className;
    std::string caption;
    int icon = -1;  // -1: none
};
PropertySheetLine ParsePropertySheetLine(std::string_view line);

}  // namespace zmi::module
