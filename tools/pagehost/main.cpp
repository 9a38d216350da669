// pagehost ARCHIVE...: shows the MapInfo page for the first archive in a
// property sheet of its own, as the shell does, to see and test the page
// without registering anything.
#include "page/map_info_page.h"
#include "win/handles.h"
#include "win/page_dialog.h"
#include "win/page_host.h"

#include <commctrl.h>
#include <prsht.h>

#include <string>
#include <vector>

namespace {

class CommandLineOwner final : public zmi::win::PageOwner {
public:
    explicit CommandLineOwner(std::vector<std::string> paths) : paths_(std::move(paths)) {}
    std::string FirstSelectedPath() const override { return paths_.empty() ? "" : paths_[0]; }

private:
    std::vector<std::string> paths_;
};

// The shell's Properties dialog is DPI-aware; without this, Windows would
// scale the page as a bitmap and its layout would never see another DPI.
void BecomeDpiAware() {
    using SetProcessDPIAwareFn = BOOL(WINAPI*)();
    if (const auto aware = zmi::win::SystemFunction<SetProcessDPIAwareFn>(
            ::GetModuleHandleA("user32.dll"), "SetProcessDPIAware"))
        aware();
}

}  // namespace

int main(int argc, char** argv) {
    BecomeDpiAware();
    INITCOMMONCONTROLSEX classes{sizeof classes, ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&classes);

    std::vector<std::string> paths(argv + 1, argv + argc);
    const CommandLineOwner owner(paths);
    const zmi::win::PageRequest request{&zmi::page::TSxShellPropSheetForm1::Create, &owner};
    const std::string title = paths.empty() ? std::string("MapInfo") : paths[0];

    PROPSHEETPAGEA page{};
    page.dwSize = sizeof page;
    page.dwFlags = PSP_USETITLE;
    page.hInstance = ::GetModuleHandleA(nullptr);
    page.pszTemplate = MAKEINTRESOURCEA(zmi::win::kPageDialog);
    page.pszTitle = "MapInfo";
    page.pfnDlgProc = &zmi::win::PageDialogProc;
    page.lParam = reinterpret_cast<LPARAM>(&request);

    PROPSHEETHEADERA sheet{};
    sheet.dwSize = sizeof sheet;
    sheet.dwFlags = PSH_PROPSHEETPAGE | PSH_PROPTITLE | PSH_NOAPPLYNOW;
    sheet.hInstance = ::GetModuleHandleA(nullptr);
    sheet.pszCaption = title.c_str();
    sheet.nPages = 1;
    sheet.ppsp = &page;
    return ::PropertySheetA(&sheet) < 0 ? 1 : 0;
}
