// The object the shell gets from the class factory: it reads the selection
// into its handler component and adds the component's pages to the sheet.
#pragma once

#include "win/com/server.h"

#include <windows.h>

namespace zmi::module {

// The class factories' kind of object (see win/com/class_factory.h).
struct HandlerObjectMaker {
    static HRESULT Make(const win::com::FactoryInfo& info, IUnknown* outer, REFIID riid,
                        void** object);
    // The box of an object that could not be made: stop icon, OK, in front.
    static void ReportFailure(const char* message) noexcept;
};

}  // namespace zmi::module
