// shell_properties [--open] ARCHIVE: opens the shell's own Properties dialog of the
// archive, as a right click and "Properties" do, and drives it from another
// thread of this program: selects the "MapInfo" tab, reads the page, presses
// Copy, reads the clipboard, and closes the dialog with OK. Prints one JSON
// line per observation; the exit status is 0 when every step did its work.
#include "page/page_layout.h"
#include "report.h"
#include "shell_references.h"
#include "support/shell_windows.h"

#include <windows.h>

#include <commctrl.h>
#include <prsht.h>
#include <shlobj.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

using zmi::test::WaitFor;
using zmi::win::kFirstControlId;

std::string Quote(const std::string& text) {
    return zmi::report::JsonString(text);
}

void Print(const std::string& json) {
    std::printf("%s\n", json.c_str());
    std::fflush(stdout);
}

std::string TextOf(HWND hwnd) {
    char text[1024] = {};
    ::GetWindowTextA(hwnd, text, sizeof text);
    return text;
}

// UTF-16 text as a JSON string, all beyond ASCII as \uXXXX: our texts in
// any language, which the ANSI code page may not hold.
std::string WideQuote(std::wstring_view text) {
    std::string json = "\"";
    for (const wchar_t c : text) {
        if (c == L'"' || c == L'\\') {
            json += '\\';
            json += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            json += static_cast<char>(c);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            json += escape;
        }
    }
    return json + "\"";
}

std::string WideTextOf(HWND hwnd) {
    wchar_t text[1024] = {};
    ::GetWindowTextW(hwnd, text, static_cast<int>(std::size(text)));
    return WideQuote(text);
}

std::string ClassOf(HWND hwnd) {
    char name[64] = {};
    ::GetClassNameA(hwnd, name, sizeof name);
    return name;
}

// The library's class, as the registry names it.
constexpr CLSID kHandlerClass = {
    0x66040C3B, 0xCD8F, 0x4FA9, {0xBA, 0x05, 0xEB, 0xEB, 0x33, 0x1A, 0xC5, 0x30}};

struct Invocation {
    std::wstring path;
    // Whether the shell's references are told apart from the library's.
    bool watch = false;
    HRESULT result = E_PENDING;
    bool watching = false;
};

// What a right click and "Properties" do in a folder window.
DWORD WINAPI InvokeProperties(void* param) {
    auto& invocation = *static_cast<Invocation*>(param);
    ::OleInitialize(nullptr);
    if (invocation.watch) invocation.watching = zmi::test::WatchShellReferences(kHandlerClass);
    invocation.result = zmi::test::InvokeFileVerb(invocation.path, "properties");
    ::OleUninitialize();
    return 0;
}

struct Search {
    DWORD process;
    HWND found = nullptr;
};

BOOL CALLBACK FindSheet(HWND hwnd, LPARAM param) {
    auto& search = *reinterpret_cast<Search*>(param);
    DWORD process = 0;
    ::GetWindowThreadProcessId(hwnd, &process);
    if (process == search.process && ClassOf(hwnd) == "#32770" && ::IsWindowVisible(hwnd) &&
        ::FindWindowExA(hwnd, nullptr, WC_TABCONTROLA, nullptr)) {
        search.found = hwnd;
        return FALSE;
    }
    return TRUE;
}

std::string NameOf(int id) {
    const auto& controls = zmi::page::kMapInfoPageLayout.controls;
    const int index = id - kFirstControlId;
    if (index < 0 || index >= static_cast<int>(controls.size())) return {};
    return std::string(controls[static_cast<std::size_t>(index)].name);
}

std::string ClipboardText() {
    std::string text;
    for (int attempt = 0; attempt < 40 && !::OpenClipboard(nullptr); ++attempt) ::Sleep(50);
    if (const HANDLE data = ::GetClipboardData(CF_TEXT))
        if (const auto* chars = static_cast<const char*>(::GlobalLock(data))) {
            text = chars;
            ::GlobalUnlock(data);
        }
    ::CloseClipboard();
    return text;
}

int Drive(DWORD process) {
    const HWND sheet = WaitFor(
        [&] {
            Search search{process};
            ::EnumWindows(&FindSheet, reinterpret_cast<LPARAM>(&search));
            return search.found;
        },
        60000);
    if (!sheet) {
        Print("{\"error\": \"no property sheet\"}");
        return 1;
    }
    const HWND tabs = ::FindWindowExA(sheet, nullptr, WC_TABCONTROLA, nullptr);
    const int count = static_cast<int>(::SendMessageA(tabs, TCM_GETITEMCOUNT, 0, 0));
    std::string captions = "[", wideCaptions = "[";
    int ours = -1;
    bool icon = false;
    for (int i = 0; i < count; ++i) {
        char text[256] = {};
        TCITEMA item{};
        item.mask = TCIF_TEXT | TCIF_IMAGE;
        item.pszText = text;
        item.cchTextMax = sizeof text;
        ::SendMessageA(tabs, TCM_GETITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        captions += (i ? ", " : "") + Quote(text);
        wchar_t wide[256] = {};
        TCITEMW wideItem{};
        wideItem.mask = TCIF_TEXT;
        wideItem.pszText = wide;
        wideItem.cchTextMax = static_cast<int>(std::size(wide));
        ::SendMessageW(tabs, TCM_GETITEMW, static_cast<WPARAM>(i),
                       reinterpret_cast<LPARAM>(&wideItem));
        wideCaptions += (i ? ", " : "") + WideQuote(wide);
        if (std::string(text) == "MapInfo") {
            ours = i;
            icon = item.iImage >= 0;
        }
    }
    Print("{\"title\": " + Quote(TextOf(sheet)) + ", \"tabs\": " + captions +
          "], \"wideTabs\": " + wideCaptions + "], \"icon\": " + (icon ? "true" : "false") + "}");
    if (ours < 0) return 1;

    ::SendMessageA(sheet, PSM_SETCURSEL, static_cast<WPARAM>(ours), 0);
    const HWND page = reinterpret_cast<HWND>(::SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    const HWND form = page ? ::FindWindowExA(page, nullptr, "#32770", nullptr) : nullptr;
    if (!form) {
        Print("{\"error\": \"no page form\"}");
        return 1;
    }
    // The dialog runs on another thread of this program, which has a focus of its own.
    GUITHREADINFO input{};
    input.cbSize = sizeof input;
    ::GetGUIThreadInfo(::GetWindowThreadProcessId(sheet, nullptr), &input);
    HWND copy = nullptr;
    for (HWND child : zmi::test::Descendants(form)) {
        const std::string name = NameOf(::GetDlgCtrlID(child));
        if (name.empty()) continue;
        if (name == "cmdCopy") copy = child;
        Print("{\"control\": " + Quote(name) + ", \"text\": " + Quote(TextOf(child)) +
              ", \"wide\": " + WideTextOf(child) +
              ", \"visible\": " + (::IsWindowVisible(child) ? "true" : "false") +
              ", \"focused\": " + (child == input.hwndFocus ? "true" : "false") + "}");
    }
    if (copy) {
        ::SendMessageA(copy, BM_CLICK, 0, 0);
        Print("{\"clip\": " + Quote(ClipboardText()) + "}");
    }
    // OK closes the dialog; the verb then returns.
    ::PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // --open: only open the dialog and wait until someone closes it.
    const bool openOnly = argc == 3 && std::wstring(argv[1]) == L"--open";
    if (argc != 2 && !openOnly) {
        std::fputs("usage: shell_properties [--open] ARCHIVE\n", stderr);
        return 2;
    }
    INITCOMMONCONTROLSEX classes{sizeof classes, ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&classes);
    if (openOnly) {
        Invocation invocation{argv[2]};
        InvokeProperties(&invocation);
        return SUCCEEDED(invocation.result) ? 0 : 1;
    }
    Invocation invocation{argv[1], true};
    const HANDLE thread = ::CreateThread(nullptr, 0, &InvokeProperties, &invocation, 0, nullptr);
    int status = Drive(::GetCurrentProcessId());
    if (::WaitForSingleObject(thread, 60000) != WAIT_OBJECT_0) {
        Print("{\"error\": \"the dialog did not close\"}");
        return 1;
    }
    ::CloseHandle(thread);
    char result[16];
    std::snprintf(result, sizeof result, "%08lx", static_cast<unsigned long>(invocation.result));
    Print(std::string("{\"invoke\": \"") + result + "\"}");
    // Once the dialog has gone, the library holds nothing of its own: no object,
    // no factory reference, no lock. What the shell may still hold on an object
    // is reported apart and dropped first.
    const zmi::test::ReferenceReport references = zmi::test::SettleShellReferences();
    Print("{\"watching\": " + std::string(invocation.watching ? "true" : "false") +
          ", \"objects\": " + std::to_string(references.objects) +
          ", \"heldByShell\": " + std::to_string(references.heldByShell) +
          ", \"heldByLibrary\": " + std::to_string(references.heldByLibrary) + "}");
    using CanUnloadNowFn = HRESULT(STDAPICALLTYPE*)();
    if (const HMODULE library = ::GetModuleHandleW(L"zarnMapInfo.dll")) {
        const auto canUnload = reinterpret_cast<CanUnloadNowFn>(
            reinterpret_cast<void*>(::GetProcAddress(library, "DllCanUnloadNow")));
        Print(std::string("{\"canUnloadNow\": ") +
              (canUnload && canUnload() == S_OK ? "true" : "false") + "}");
    } else {
        Print("{\"canUnloadNow\": \"unloaded\"}");
    }
    return status;
}
