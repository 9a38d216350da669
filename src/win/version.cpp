#include "win/version.h"

#include <windows.h>

namespace zmi::win {
namespace {

WindowsVersion Read() {
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    WindowsVersion v;
    if (::GetVersionExA(&info)) {
        v.nt = info.dwPlatformId == VER_PLATFORM_WIN32_NT;
        v.major = info.dwMajorVersion;
        v.minor = info.dwMinorVersion;
    }
    return v;
}

// Set while the module loads and only read afterwards, by any thread.
const WindowsVersion kVersion = Read();

}  // namespace

const WindowsVersion& TheWindowsVersion() {
    return kVersion;
}

}  // namespace zmi::win
