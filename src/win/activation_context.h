// Makes a module's own manifest (resource 2) the active activation context
// for a scope, so that windows created meanwhile take version 6 of the
// common controls and with it the visual style.
#pragma once

#include <windows.h>

namespace zmi::win {

class ActivationContextScope {
public:
    // Does nothing where Windows has no activation contexts (before XP) or
    // the module has no such manifest.
    explicit ActivationContextScope(HMODULE module, bool enabled = true);
    ~ActivationContextScope();
    ActivationContextScope(const ActivationContextScope&) = delete;
    ActivationContextScope& operator=(const ActivationContextScope&) = delete;

    bool active() const { return cookie_ != 0; }

private:
    HANDLE context_ = INVALID_HANDLE_VALUE;
    ULONG_PTR cookie_ = 0;
};

// The module that holds the caller's code: the DLL in the shell, the program in tests.
HMODULE ThisModule();

}  // namespace zmi::win
