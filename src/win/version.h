// The Windows version the process is given, read once when the code is loaded.
#pragma once

namespace zmi::win {

struct WindowsVersion {
    bool nt = false;
    unsigned major = 0;
    unsigned minor = 0;

    bool IsXP() const { return nt && major == 5 && minor == 1; }
    bool IsServer2003() const { return nt && major == 5 && minor == 2; }
    // Visual styles and activation contexts exist from Windows XP on.
    bool AtLeastXP() const { return nt && (major > 5 || (major == 5 && minor >= 1)); }
};

const WindowsVersion& TheWindowsVersion();

}  // namespace zmi::win
