/*
 * Builds a page form inside the property sheet's dialog and ties its life to that window.
 * WM_INITDIALOG runs the factory of the PageRequest behind the page's lParam, and the finished
 * form's pointer is kept in the dialog's DWLP_USER slot. Later messages reach the form only
 * through that slot, where zero means no page. WM_DESTROY takes the form back and deletes it.
 */
#include "win/page_host.h"

#include "mapinfo/strings.h"
#include "text/ascii.h"
#include "win/activation_context.h"
#include "win/resources.h"
#include "win/version.h"

#include <commctrl.h>
#include <prsht.h>

namespace zmi::win {
namespace {

struct PageClass {
    std::string name;
    PageFactory create;
};
std::vector<PageClass> pageClasses;

Form* HostedForm(HWND dialog) {
    return reinterpret_cast<Form*>(::GetWindowLongPtrA(dialog, DWLP_USER));
}

// Until the pointer is stored at the end, the unique_ptr owns the form, so an exception on the way
// destroys it and leaves the slot zero.
void CreatePage(HWND dialog, const PageRequest& request) {
    const bool themes = request.owner->ActivateXPThemes();
    std::unique_ptr<Form> form;
    {
        const ActivationContextScope manifest(ThisModule(), themes);
        form = request.create(dialog, *request.owner);
        form->SetThemedBackground(form->layout().drawXPBackground && themes &&
                                  TheWindowsVersion().AtLeastXP());
        form->RunCreate();
        form->Embed();
        // The sheet shows the page next: it opens with the focus where the layout wants it.
        form->FocusActiveControl();
    }
    // The dialog owns the page from here until it is destroyed.
    ::SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(form.release()));
}

}  // namespace

INT_PTR CALLBACK PageDialogProc(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            const auto* page = reinterpret_cast<const PROPSHEETPAGEA*>(lParam);
            try {
                CreatePage(dialog, *reinterpret_cast<const PageRequest*>(page->lParam));
            } catch (const std::exception& e) {
                // No exception may leave a dialog procedure. After the report the dialog stays
                // without a page, and later messages find no form.
                ShowErrorBox(e.what());
            } catch (...) {
                ShowErrorBox(
                    LoadText(ThisModule(), strings::SUnknownErrorId, strings::SUnknownError));
            }
            return TRUE;
        }
        case WM_SIZE:
            if (Form* form = HostedForm(dialog)) form->FitParent();
            return FALSE;
        case WM_NOTIFY:
            // The page takes no part in OK, Cancel and Apply: no objection to any of them.
            ::SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 0);
            return TRUE;
        case WM_DESTROY: {
            // The slot is cleared before the form's destructor runs at the end of this block, so a
            // message arriving meanwhile finds no form.
            const std::unique_ptr<Form> form(HostedForm(dialog));
            ::SetWindowLongPtrA(dialog, DWLP_USER, 0);
            return FALSE;
        }
        default: return FALSE;
    }
}

void RegisterPageClass(std::string_view name, PageFactory create) {
    pageClasses.push_back({std::string(name), create});
}

PageFactory FindPageClass(std::string_view name) {
    for (const PageClass& page : pageClasses)
        if (text::EqualIgnoringCase(page.name, name)) return page.create;
    return nullptr;
}

}  // namespace zmi::win
