// The standard class factory of our COM classes. Maker is the kind of object
// it makes: static HRESULT Make(const FactoryInfo&, IUnknown* outer, REFIID,
// void**), which may throw; the factory turns what it throws into an answer.
#pragma once

#include "win/activation_context.h"
#include "win/com/com_strings.h"
#include "win/com/server.h"
#include "win/form.h"
#include "win/resources.h"

#include <exception>

namespace zmi::win::com {

// The box of an object that could not be made: stop icon, OK, in front.
// Shown from inside a COM entry point, so nothing may escape it.
inline void ShowCreateInstanceError(const char* message) noexcept {
    try {
        ::MessageBoxA(nullptr, ErrorBoxText(message).c_str(),
                      LoadResString(ThisModule(), strings::SDaxErrorId).c_str(),
                      MB_OK | MB_ICONSTOP | MB_SETFOREGROUND);
    } catch (...) {
        // Out of memory for the text: the answer still says that it failed.
    }
}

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
        } catch (const std::exception& e) {
            ShowCreateInstanceError(e.what());
        } catch (...) {
            ShowCreateInstanceError("Unknown error");
        }
        return E_UNEXPECTED;
    }
};

}  // namespace zmi::win::com
