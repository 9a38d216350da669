// page_fit_probe ARCHIVE: opens the shell's own Properties dialog of the
// archive, as a right click and "Properties" do, brings the MapInfo page
// forward and measures, from another thread of this program (the dialog's
// windows and fonts are this process's own), every control of the page: where
// it is, the text it holds, and that text as the control's own font draws it,
// on one line and wrapped at the control's width, and a list's entries. One
// JSON line per control,
// then one of the form's client size, the screen's DPI and the user's UI
// language; texts are UTF-16
// written as JSON escapes. The exit status is 0 when every step did its work.
#include "page/page_layout.h"
#include "support/shell_windows.h"

#include <windows.h>

#include <commctrl.h>
#include <prsht.h>
#include <shlobj.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using zmi::test::Descendants;
using zmi::test::TopLevelWindows;
using zmi::test::WaitFor;

std::string Json(const std::wstring& text) {
    std::string out = "\"";
    for (const wchar_t c : text) {
        if (c == L'"' || c == L'\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            out += escape;
        }
    }
    return out + "\"";
}

std::string Json(const RECT& r) {
    return "[" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " +
           std::to_string(r.right - r.left) + ", " + std::to_string(r.bottom - r.top) + "]";
}

std::string Json(const SIZE& s) {
    return "[" + std::to_string(s.cx) + ", " + std::to_string(s.cy) + "]";
}

void Print(const std::string& json) {
    std::printf("%s\n", json.c_str());
    std::fflush(stdout);
}

std::wstring TextOf(HWND hwnd) {
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        ::GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::wstring ClassOf(HWND hwnd) {
    wchar_t name[64] = {};
    ::GetClassNameW(hwnd, name, 64);
    return name;
}

struct Invocation {
    std::wstring path;
    HRESULT result = E_PENDING;
};

// What a right click and "Properties" do in a folder window.
DWORD WINAPI InvokeProperties(void* param) {
    auto& invocation = *static_cast<Invocation*>(param);
    ::OleInitialize(nullptr);
    invocation.result = zmi::test::InvokeFileVerb(invocation.path, "properties");
    ::OleUninitialize();
    return 0;
}

std::string NameOf(HWND hwnd) {
    const auto& controls = zmi::page::kMapInfoPageLayout.controls;
    const int index = ::GetDlgCtrlID(hwnd) - zmi::win::kFirstControlId;
    if (index < 0 || index >= static_cast<int>(controls.size())) return {};
    return std::string(controls[static_cast<std::size_t>(index)].name);
}

// The page's form: the dialog inside the current property page that holds
// the page's first control. Its tab's caption may be in any language.
HWND FormOf(HWND sheet) {
    const HWND page = reinterpret_cast<HWND>(::SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    const HWND form = page ? ::FindWindowExW(page, nullptr, L"#32770", nullptr) : nullptr;
    if (!form) return nullptr;
    for (HWND child : Descendants(form))
        if (NameOf(child) == "lFnToken") return form;
    return nullptr;
}

// The text as the control draws it, in its own font; wrapWidth 0: on one line.
SIZE Extent(HWND hwnd, const std::wstring& text, bool button, int wrapWidth) {
    const HDC dc = ::GetDC(hwnd);
    const HGDIOBJ old =
        ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(hwnd, WM_GETFONT, 0, 0)));
    RECT box{0, 0, wrapWidth, 0};
    ::DrawTextW(
        dc, text.c_str(), -1, &box,
        DT_CALCRECT | (wrapWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE) | (button ? 0 : DT_NOPREFIX));
    ::SelectObject(dc, old);
    ::ReleaseDC(hwnd, dc);
    return {box.right, box.bottom};
}

int Drive(DWORD process) {
    const HWND sheet = WaitFor(
        [process] {
            for (HWND hwnd : TopLevelWindows()) {
                DWORD owner = 0;
                ::GetWindowThreadProcessId(hwnd, &owner);
                if (owner == process && ClassOf(hwnd) == L"#32770" && ::IsWindowVisible(hwnd) &&
                    ::FindWindowExW(hwnd, nullptr, WC_TABCONTROLW, nullptr))
                    return hwnd;
            }
            return HWND{};
        },
        60000);
    if (!sheet) {
        Print("{\"error\": \"no property sheet\"}");
        return 1;
    }
    const HWND tabs = ::FindWindowExW(sheet, nullptr, WC_TABCONTROLW, nullptr);
    const int count = static_cast<int>(::SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0));
    HWND form = nullptr;
    for (int i = count - 1; i >= 0 && !form; --i) {
        ::SendMessageW(sheet, PSM_SETCURSEL, static_cast<WPARAM>(i), 0);
        form = FormOf(sheet);
    }
    if (!form || !WaitFor([form] { return ::IsWindowVisible(form) != FALSE; }, 20000)) {
        Print("{\"error\": \"no page form\"}");
        return 1;
    }
    for (HWND hwnd : Descendants(form)) {
        const std::string name = NameOf(hwnd);
        if (name.empty()) continue;
        const std::wstring cls = ClassOf(hwnd);
        const LONG style = ::GetWindowLongW(hwnd, GWL_STYLE);
        const bool button = cls == L"Button";
        // Static controls that draw text; the owner-drawn ones are pictures and lines.
        const bool text = button || (cls == L"Static" && (style & SS_TYPEMASK) != SS_OWNERDRAW);
        RECT inParent{};
        ::GetWindowRect(hwnd, &inParent);
        RECT inForm = inParent;
        ::MapWindowPoints(nullptr, ::GetParent(hwnd), reinterpret_cast<POINT*>(&inParent), 2);
        ::MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&inForm), 2);
        RECT client{};
        ::GetClientRect(hwnd, &client);
        const HWND parent = ::GetParent(hwnd);
        std::string line = "{\"control\": \"" + name + "\", \"class\": " + Json(cls) +
                           ", \"visible\": " + (::IsWindowVisible(hwnd) ? "true" : "false") +
                           ", \"rect\": " + Json(inForm) + ", \"inParent\": " + Json(inParent) +
                           ", \"parent\": \"" + (parent == form ? "" : NameOf(parent)) + "\"" +
                           ", \"client\": " + Json(SIZE{client.right, client.bottom});
        if (text) {
            const std::wstring shown = TextOf(hwnd);
            line += ", \"text\": " + Json(shown) +
                    ", \"line\": " + Json(Extent(hwnd, shown, button, 0)) +
                    ", \"wrapped\": " + Json(Extent(hwnd, shown, button, client.right));
        }
        if (cls == L"ComboBox") {
            // Its entries, and what its field shows of the chosen one.
            std::string items;
            const auto entries = static_cast<int>(::SendMessageW(hwnd, CB_GETCOUNT, 0, 0));
            for (int i = 0; i < entries; ++i) {
                std::wstring item(
                    static_cast<std::size_t>(::SendMessageW(hwnd, CB_GETLBTEXTLEN, i, 0)) + 1,
                    L'\0');
                item.resize(static_cast<std::size_t>(
                    ::SendMessageW(hwnd, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item.data()))));
                items += (i ? ", " : "") + Json(item);
            }
            line += ", \"items\": [" + items + "], \"field\": " + Json(TextOf(hwnd));
        }
        Print(line + "}");
    }
    const HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    RECT formClient{};
    ::GetClientRect(form, &formClient);
    Print("{\"form\": " + Json(SIZE{formClient.right, formClient.bottom}) +
          ", \"dpi\": " + std::to_string(dpi) +
          ", \"uiLanguage\": " + std::to_string(::GetUserDefaultUILanguage()) + "}");
    ::PostMessageW(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fputs("usage: page_fit_probe ARCHIVE\n", stderr);
        return 2;
    }
    // Explorer is DPI-aware: the dialog in real pixels, as the page lays itself out.
    using SetProcessDPIAwareFn = BOOL(WINAPI*)();
    if (const auto aware = reinterpret_cast<SetProcessDPIAwareFn>(reinterpret_cast<void (*)()>(
            ::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "SetProcessDPIAware"))))
        aware();
    INITCOMMONCONTROLSEX classes{sizeof classes, ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&classes);
    Invocation invocation{argv[1]};
    const HANDLE thread = ::CreateThread(nullptr, 0, &InvokeProperties, &invocation, 0, nullptr);
    const int status = Drive(::GetCurrentProcessId());
    if (::WaitForSingleObject(thread, 60000) != WAIT_OBJECT_0) {
        Print("{\"error\": \"the dialog did not close\"}");
        return 1;
    }
    ::CloseHandle(thread);
    if (FAILED(invocation.result)) {
        Print("{\"error\": \"the properties verb failed\"}");
        return 1;
    }
    return status;
}
