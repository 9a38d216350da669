// The reference count of a COM object of ours, and its part in the count of
// live objects that decides whether the library may be unloaded.
#pragma once

#include "win/com/server.h"

#include <windows.h>

namespace zmi::win::com {

class RefCounted {
public:
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

protected:
    // Born with one reference, the creator's.
    RefCounted() { ObjectCreated(); }
    virtual ~RefCounted() { ObjectDestroyed(); }

    ULONG AddReference() { return static_cast<ULONG>(::InterlockedIncrement(&references_)); }
    // Destroys the object with its last reference.
    ULONG DropReference() {
        const LONG left = ::InterlockedDecrement(&references_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

private:
    volatile LONG references_ = 1;
};

}  // namespace zmi::win::com
