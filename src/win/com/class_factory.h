// The standard class factory of our COM classes. Maker is the kind of object
// it makes: static HRESULT Make(const FactoryInfo&, IUnknown* outer, REFIID,
// void**), which may throw; the factory turns what it throws into an answer
// and shows nothing: the shell makes objects for whole folders, in processes
// of its own, with no user there to answer a box.
#pragma once

#include "win/com/server.h"

#include <new>

namespace zmi::win::com {

template <typename Maker>
class ClassFactory final : public ClassFactoryBase {
public:
    using ClassFactoryBase::ClassFactoryBase;

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        // Aggregated, the object can only hand its outer object its own IUnknown.
        if (outer && !::IsEqualIID(riid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
        try {
            return Maker::Make(info(), outer, riid, object);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (...) {
            return E_UNEXPECTED;
        }
    }
};

}  // namespace zmi::win::com
