/*
 * Draws visual style parts through uxtheme.dll, looking up each function by name when it is needed
 * and doing without it if it is not found. A Theme opens its handle when constructed and closes it
 * when destroyed; painting the parent's background needs neither handle nor object.
 */
#include "win/theme.h"

#include "win/handles.h"

namespace zmi::win {
namespace {

using OpenThemeDataFn = void*(WINAPI*)(HWND, LPCWSTR);
using CloseThemeDataFn = HRESULT(WINAPI*)(void*);
using DrawThemeBackgroundFn = HRESULT(WINAPI*)(void*, HDC, int, int, const RECT*, const RECT*);
using DrawThemeParentBackgroundFn = HRESULT(WINAPI*)(HWND, HDC, const RECT*);
using IsAppThemedFn = BOOL(WINAPI*)();

// One reference for the life of the process, taken the first time a page asks;
// freeing a system library from our own unload would be the riskier choice.
HMODULE UxTheme() {
    static const HMODULE module = ::LoadLibraryA("uxtheme.dll");
    return module;
}

bool AppThemed(HMODULE ux) {
    const auto isAppThemed = SystemFunction<IsAppThemedFn>(ux, "IsAppThemed");
    return isAppThemed && isAppThemed();
}

}  // namespace

Theme::Theme(HWND hwnd, const wchar_t* themeClass) {
    const HMODULE ux = UxTheme();
    // Leaving here keeps theme_ null, which the object's bool test reports and the destructor
    // skips.
    if (!AppThemed(ux)) return;
    if (const auto open = SystemFunction<OpenThemeDataFn>(ux, "OpenThemeData"))
        theme_ = open(hwnd, themeClass);
}

Theme::~Theme() {
    if (!theme_) return;
    if (const auto close = SystemFunction<CloseThemeDataFn>(UxTheme(), "CloseThemeData"))
        close(theme_);
}

// theme_ is passed on unchecked, so test the object first; the final null means no clipping
// rectangle.
void Theme::DrawBackground(HDC dc, int part, int state, const RECT& rect) const {
    if (const auto draw = SystemFunction<DrawThemeBackgroundFn>(UxTheme(), "DrawThemeBackground"))
        draw(theme_, dc, part, state, &rect, nullptr);
}

bool Theme::DrawParentBackground(HWND control, HDC dc, const RECT* rect) {
    const HMODULE ux = UxTheme();
    if (!AppThemed(ux)) return false;
    const auto draw = SystemFunction<DrawThemeParentBackgroundFn>(ux, "DrawThemeParentBackground");
    // A missing function or a failed draw also gives false, not just an inactive style.
    return draw && SUCCEEDED(draw(control, dc, rect));
}

}  // namespace zmi::win
