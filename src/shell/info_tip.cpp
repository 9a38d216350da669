#include "shell/archive_access.h"
#include "shell/archive_text.h"
#include "shell/glance_object.h"
#include "shell/shell_classes.h"
#include "win/com/com_object.h"
#include "win/com/guard.h"
#include "win/com/interfaces.h"
#include "win/text.h"

#include <objbase.h>
#include <shlobj.h>

#include <cstring>
#include <exception>
#include <memory>

namespace zmi::shell {
namespace {

// The tip of the archive, or what the page would say of a file it cannot read.
std::wstring ArchiveTip(const ArchiveAccess& access) {
    try {
        return SummaryText(*ReadTable(access));
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        return win::WideFromAnsi(win::ErrorText(e.what()));
    }
}

class InfoTipObject final : public win::com::RefCounted, public IQueryInfo, public LoadOnlyFile {
public:
    explicit InfoTipObject(const CLSID& clsid) : LoadOnlyFile(clsid) {}

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        static const QITAB kInterfaces[] = {
            // MinGW-w64 declares no __uuidof of IQueryInfo.
            QITABENTMULTI2(InfoTipObject, IID_IQueryInfo, IQueryInfo),
            QITABENT(InfoTipObject, IPersistFile),
            QITABENTMULTI(InfoTipObject, IPersist, IPersistFile),
            {},
        };
        return win::com::FindInterface(this, kInterfaces, riid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return AddReference(); }
    ULONG STDMETHODCALLTYPE Release() override { return DropReference(); }

    // IQueryInfo
    HRESULT STDMETHODCALLTYPE GetInfoTip(DWORD, LPWSTR* tip) override {
        if (!tip) return E_POINTER;
        *tip = nullptr;
        if (!access_) return E_UNEXPECTED;
        return win::com::Guarded([&] {
            const std::wstring text = ArchiveTip(access_);
            const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
            auto* copy = static_cast<wchar_t*>(::CoTaskMemAlloc(bytes));
            if (!copy) return E_OUTOFMEMORY;
            std::memcpy(copy, text.c_str(), bytes);
            *tip = copy;
            return S_OK;
        });
    }
    // The system asks for no flags of a tip.
    HRESULT STDMETHODCALLTYPE GetInfoFlags(DWORD* flags) override {
        if (flags) *flags = 0;
        return E_NOTIMPL;
    }

    // IPersistFile: only loading (the rest is LoadOnlyFile's).
    HRESULT STDMETHODCALLTYPE Load(LPCOLESTR name, DWORD) override {
        if (!name) return E_INVALIDARG;
        // The shell may point one object at another file for the next tip.
        return win::com::Guarded([&] { access_ = FileAccess(name); });
    }

private:
    ArchiveAccess access_;
};

}  // namespace

HRESULT MakeInfoTip(const win::com::FactoryInfo& info, IUnknown* outer, REFIID riid,
                    void** object) {
    return MakeGlance<InfoTipObject>(info, outer, riid, object);
}

}  // namespace zmi::shell
