/*
 * Invokes a context menu verb on a file through the shell's own interfaces, and gathers window
 * handles by passing Collect to the system's enumeration calls.
 */
#include "support/shell_windows.h"

#include <shlobj.h>

namespace zmi::test {
namespace {

BOOL CALLBACK Collect(HWND hwnd, LPARAM list) {
    // The LPARAM carries the address of the caller's vector, which outlives the synchronous
    // enumeration.
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd);
    return TRUE;
}

}  // namespace

HRESULT InvokeFileVerb(const std::wstring& path, const char* verb) {
    PIDLIST_ABSOLUTE item = nullptr;
    HRESULT hr = ::SHParseDisplayName(path.c_str(), nullptr, &item, 0, nullptr);
    if (FAILED(hr)) return hr;
    IShellFolder* folder = nullptr;
    // Points into item rather than owning memory, so item is freed only after the menu has been
    // used.
    PCUITEMID_CHILD child = nullptr;
    hr = ::SHBindToParent(item, IID_IShellFolder, reinterpret_cast<void**>(&folder), &child);
    if (SUCCEEDED(hr)) {
        IContextMenu* menu = nullptr;
        hr = folder->GetUIObjectOf(nullptr, 1, &child, IID_IContextMenu, nullptr,
                                   reinterpret_cast<void**>(&menu));
        if (SUCCEEDED(hr)) {
            CMINVOKECOMMANDINFO command{};
            command.cbSize = sizeof command;
            command.lpVerb = verb;
            command.nShow = SW_SHOWNORMAL;
            // From here hr is the verb's own result; the releases that follow leave it untouched.
            hr = menu->InvokeCommand(&command);
            menu->Release();
        }
        folder->Release();
    }
    ::CoTaskMemFree(item);
    return hr;
}

std::vector<HWND> TopLevelWindows() {
    std::vector<HWND> windows;
    ::EnumWindows(&Collect, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

std::vector<HWND> Descendants(HWND parent) {
    std::vector<HWND> windows;
    ::EnumChildWindows(parent, &Collect, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

}  // namespace zmi::test
