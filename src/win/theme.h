// The visual styles services, looked up at run time: Windows 2000 has none.
#pragma once

#include <windows.h>

namespace zmi::win {

class Theme {
public:
    // The theme data of a window for the class, or none when no visual style is active.
    Theme(HWND hwnd, const wchar_t* themeClass);
    ~Theme();
    Theme(const Theme&) = delete;
    Theme& operator=(const Theme&) = delete;

    explicit operator bool() const { return theme_ != nullptr; }
    void DrawBackground(HDC dc, int part, int state, const RECT& rect) const;

    // Paints what the parent of a control shows behind it; false when no style is active.
    static bool DrawParentBackground(HWND control, HDC dc, const RECT* rect);

private:
    void* theme_ = nullptr;
};

}  // namespace zmi::win
