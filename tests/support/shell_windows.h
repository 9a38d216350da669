// What the Windows test programs do as a user at the shell does: a verb of a
// file's context menu, as a right click in a folder window gives it, and the
// windows that come of it, waited for and walked.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace zmi::test {

// The file's context menu, from its folder as the shell binds it, and the verb
// ("properties") invoked on it. The calling thread has OLE initialised.
HRESULT InvokeFileVerb(const std::wstring& path, const char* verb);

// What found() gives once it gives something, asked every 50 ms; nothing once
// the time is up.
template <typename F>
auto WaitFor(F found, DWORD milliseconds) -> decltype(found()) {
    for (DWORD waited = 0;; waited += 50) {
        if (auto result = found()) return result;
        if (waited > milliseconds) return {};
        ::Sleep(50);
    }
}

std::vector<HWND> TopLevelWindows();
// Every window below the parent, children's children too.
std::vector<HWND> Descendants(HWND parent);

}  // namespace zmi::test
