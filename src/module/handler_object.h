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
};

}  // namespace zmi::module
