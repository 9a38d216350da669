#include "win/com/text.h"

#include <vector>

namespace zmi::win::com {

std::wstring LoadResStringW(HMODULE module, unsigned id) {
    // Asked for with a zero length, the system answers a pointer into the
    // resource itself, so no text is ever cut.
    const wchar_t* text = nullptr;
    const int n = ::LoadStringW(module, id, reinterpret_cast<wchar_t*>(&text), 0);
    if (n > 0 && text) return std::wstring(text, static_cast<std::size_t>(n));
    return {};
}

std::wstring ModuleFileName(HMODULE module) {
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    std::wstring file(path.begin(), path.end());
    const DWORD need = ::GetLongPathNameW(file.c_str(), nullptr, 0);
    if (need == 0) return file;
    std::wstring longer(need, L'\0');
    const DWORD got = ::GetLongPathNameW(file.c_str(), longer.data(), need);
    if (got == 0 || got >= need) return file;
    longer.resize(got);
    return longer;
}

}  // namespace zmi::win::com
