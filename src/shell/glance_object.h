// What the shell's glances at an archive have in common: the thumbnail and
// the info tip are given their file through IPersistFile and only ever load
// it; the thumbnail and the preview take their archive's stream and read it
// when asked; and all are made the same way by their class factories.
#pragma once

#include "shell/archive_access.h"
#include "win/com/com_ptr.h"
#include "win/com/guard.h"
#include "win/com/server.h"

#include <objidl.h>
#include <propsys.h>
#include <windows.h>

namespace zmi::shell {

// IPersistFile as a glance answers it: it names its class, is never dirty
// and saves nothing; Load is each glance's own.
class LoadOnlyFile : public IPersistFile {
public:
    explicit LoadOnlyFile(const CLSID& clsid) : clsid_(clsid) {}

    // IPersist
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override {
        if (!clsid) return E_POINTER;
        *clsid = clsid_;
        return S_OK;
    }
    // IPersistFile: read-only.
    HRESULT STDMETHODCALLTYPE IsDirty() override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE Save(LPCOLESTR, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SaveCompleted(LPCOLESTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR* name) override {
        if (name) *name = nullptr;
        return E_NOTIMPL;
    }

private:
    CLSID clsid_;
};

// IInitializeWithStream for a glance that reads its archive when asked: the
// stream is taken once, and again only after the object has let it go.
class StreamArchive : public IInitializeWithStream {
public:
    HRESULT STDMETHODCALLTYPE Initialize(IStream* stream, DWORD) override {
        if (!stream) return E_INVALIDARG;
        if (access_) return HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED);
        return win::com::Guarded([&] { access_ = StreamAccess(stream); });
    }

protected:
    ArchiveAccess access_;
};

// A new object of the class, asked for the interface riid; never aggregated.
template <typename Object>
HRESULT MakeGlance(const win::com::FactoryInfo& info, IUnknown* outer, REFIID riid, void** object) {
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    // Born with the creator's reference, which the pointer drops again.
    const auto made = win::com::ComPtr<Object>::Attach(new Object(info.clsid));
    return made->QueryInterface(riid, object);
}

}  // namespace zmi::shell
