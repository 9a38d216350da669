#include "shell_references.h"

#include <objbase.h>
#include <shlobj.h>

#include <memory>
#include <vector>

namespace zmi::test {
namespace {

// Forwards the handler interfaces to the library's object; holds one
// reference on it until the shell has dropped every reference of its own.
class StandIn final : public IShellExtInit, public IShellPropSheetExt {
public:
    explicit StandIn(IUnknown* object) : object_(object) {
        object_->QueryInterface(IID_IShellExtInit, reinterpret_cast<void**>(&init_));
        object_->QueryInterface(IID_IShellPropSheetExt, reinterpret_cast<void**>(&sheet_));
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (::IsEqualIID(riid, IID_IUnknown) || ::IsEqualIID(riid, IID_IShellExtInit))
            *out = static_cast<IShellExtInit*>(this);
        else if (::IsEqualIID(riid, IID_IShellPropSheetExt))
            *out = static_cast<IShellPropSheetExt*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        return static_cast<ULONG>(::InterlockedIncrement(&shellReferences_));
    }
    // The stand-in itself stays: the shell may still hold a pointer to it.
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG left = ::InterlockedDecrement(&shellReferences_);
        if (left == 0) libraryReferences_ = LetGo();
        return static_cast<ULONG>(left);
    }

    HRESULT STDMETHODCALLTYPE Initialize(PCIDLIST_ABSOLUTE folder, IDataObject* data,
                                         HKEY key) override {
        return init_ ? init_->Initialize(folder, data, key) : E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE AddPages(LPFNSVADDPROPSHEETPAGE add, LPARAM parameter) override {
        return sheet_ ? sheet_->AddPages(add, parameter) : E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE ReplacePage(EXPPS page, LPFNSVADDPROPSHEETPAGE replace,
                                          LPARAM parameter) override {
        return sheet_ ? sheet_->ReplacePage(page, replace, parameter) : E_NOINTERFACE;
    }

    long HeldByShell() const { return shellReferences_; }
    // Drops what the shell still holds, on its behalf; then what is left on
    // the object is the library's own.
    long Settle() {
        if (shellReferences_ > 0) {
            shellReferences_ = 0;
            libraryReferences_ = LetGo();
        }
        return libraryReferences_;
    }

private:
    // Releases the stand-in's references on the object; answers how many
    // the object has left.
    long LetGo() {
        if (!object_) return libraryReferences_;
        if (init_) init_->Release();
        if (sheet_) sheet_->Release();
        init_ = nullptr;
        sheet_ = nullptr;
        const long left = static_cast<long>(object_->Release());
        object_ = nullptr;
        return left;
    }

    IUnknown* object_;
    IShellExtInit* init_ = nullptr;
    IShellPropSheetExt* sheet_ = nullptr;
    volatile LONG shellReferences_ = 1;
    long libraryReferences_ = 0;
};

// Kept for the program's life: the shell may still call one it never released.
std::vector<std::unique_ptr<StandIn>> standIns;

class StandInFactory final : public IClassFactory {
public:
    explicit StandInFactory(IClassFactory* library) : library_(library) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!::IsEqualIID(riid, IID_IUnknown) && !::IsEqualIID(riid, IID_IClassFactory))
            return E_NOINTERFACE;
        *out = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    // Lives as long as the program.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        if (!library_) return E_UNEXPECTED;
        IUnknown* object = nullptr;
        const HRESULT made =
            library_->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object));
        if (FAILED(made)) return made;
        StandIn* standIn = standIns.emplace_back(std::make_unique<StandIn>(object)).get();
        const HRESULT asked = standIn->QueryInterface(riid, out);
        standIn->Release();
        return asked;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        return library_ ? library_->LockServer(lock) : E_UNEXPECTED;
    }
    // The reference on the library's factory counts against its unloading.
    void LetGo() {
        if (library_) library_->Release();
        library_ = nullptr;
    }

private:
    IClassFactory* library_;
};

std::unique_ptr<StandInFactory> factory;

// The library that the registry names as the class's in-process server.
std::wstring ServerPath(const CLSID& clsid) {
    wchar_t id[64] = {};
    ::StringFromGUID2(clsid, id, 64);
    const std::wstring key = std::wstring(L"CLSID\\") + id + L"\\InprocServer32";
    wchar_t path[MAX_PATH] = {};
    LONG size = sizeof path;
    if (::RegQueryValueW(HKEY_CLASSES_ROOT, key.c_str(), path, &size) != ERROR_SUCCESS) return {};
    return path;
}

}  // namespace

bool WatchShellReferences(const CLSID& clsid) {
    const std::wstring path = ServerPath(clsid);
    if (path.empty()) return false;
    // Kept loaded for the program's life: the stand-ins call into it.
    const HMODULE library = ::LoadLibraryW(path.c_str());
    if (!library) return false;
    using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    const auto getClassObject = reinterpret_cast<GetClassObjectFn>(
        reinterpret_cast<void*>(::GetProcAddress(library, "DllGetClassObject")));
    IClassFactory* libraryFactory = nullptr;
    if (!getClassObject ||
        FAILED(getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&libraryFactory))))
        return false;
    factory = std::make_unique<StandInFactory>(libraryFactory);
    DWORD cookie = 0;
    return SUCCEEDED(::CoRegisterClassObject(clsid, factory.get(), CLSCTX_INPROC_SERVER,
                                             REGCLS_MULTIPLEUSE, &cookie));
}

ReferenceReport SettleShellReferences() {
    ReferenceReport report;
    for (const auto& standIn : standIns) {
        ++report.objects;
        report.heldByShell += standIn->HeldByShell();
        report.heldByLibrary += standIn->Settle();
    }
    if (factory) factory->LetGo();
    return report;
}

}  // namespace zmi::test
