// Carries a page form inside a shell property page: the dialog procedure of
// the empty child dialog that a property sheet handler hands the sheet.
#pragma once

#include "win/form.h"
#include "zip/source.h"

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zmi::win {

// What the page may ask of the handler that added it.
class PageOwner {
public:
    virtual ~PageOwner() = default;
    // The first path the shell selected, or an empty string.
    virtual std::string FirstSelectedPath() const = 0;
    virtual bool ActivateXPThemes() const { return true; }
    // How to open the first selected file where its 8-bit path cannot name it
    // (characters outside the ANSI code page, long paths); empty: open the path.
    virtual zip::SourceOpener FirstSelectedOpener() const { return {}; }
};

using PageFactory = std::unique_ptr<Form> (*)(HWND parent, const PageOwner& owner);

// PROPSHEETPAGE::lParam of a page whose dialog procedure is PageDialogProc.
// It must outlive the page.
struct PageRequest {
    PageFactory create;
    const PageOwner* owner;
};

// The host's list of page classes, by the names that handler components give.
// Written once as the library starts, before any page is asked for, and only
// read afterwards.
void RegisterPageClass(std::string_view name, PageFactory create);
// Compared without regard to letter case; the first match wins; null when none.
PageFactory FindPageClass(std::string_view name);

// Creates the page when the sheet first shows its tab (under the module's own
// manifest, so its controls take the visual style), sizes it with the
// property page, and destroys it with the page window.
INT_PTR CALLBACK PageDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace zmi::win
