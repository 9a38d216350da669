// The standard class factory of our COM classes. Maker is the kind of object
// it makes: static HRESULT Make(const FactoryInfo&, IUnknown* outer, REFIID,
// void**), which may throw. A failure is only answered, never shown: the
// shell makes objects for whole folders, in processes with no user to answer
// a box.
#pragma once

#include "win/com/guard.h"
#include "win/com/server.h"

namespace zmi::win::com {

// A Maker's Make, as a plain function.
using MakeFunction = HRESULT(const FactoryInfo& info, IUnknown* outer, REFIID riid, void** object);

// The Maker of such a function, for kinds that need no type of their own.
template <MakeFunction* Function>
struct MakerOf {
    static HRESULT Make(const FactoryInfo& info, IUnknown* outer, REFIID riid, void** object) {
        return Function(info, outer, riid, object);
    }
};

template <typename Maker>
class ClassFactory final : public ClassFactoryBase {
public:
    using ClassFactoryBase::ClassFactoryBase;

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        // Aggregated, the object can only hand its outer object its own IUnknown.
        if (outer && !::IsEqualIID(riid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
        return Guarded([&] { return Maker::Make(info(), outer, riid, object); },
                       {.otherwise = E_UNEXPECTED});
    }
};

}  // namespace zmi::win::com
