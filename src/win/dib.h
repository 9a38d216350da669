// The one kind of bitmap our pictures go into and come out of: 32 bits a
// pixel, rows top-down, as picture::Image keeps them.
#pragma once

#include "win/handles.h"

#include <windows.h>

namespace zmi::win {

// The description of such a bitmap, as GDI takes it to make one or to read
// one's pixels out.
inline BITMAPINFO TopDownInfo(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

// Empty (and *bits null) where the system has no room for it.
inline Bitmap TopDownDib(int width, int height, void** bits) {
    BITMAPINFO info = TopDownInfo(width, height);
    *bits = nullptr;
    return Bitmap(::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, bits, nullptr, 0));
}

}  // namespace zmi::win
