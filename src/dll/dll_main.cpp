// zarnMapInfo.dll: the library's entry point and its four exports.
#include "module/module_server.h"
#include "page/page_class.h"
#include "win/com/guard.h"
#include "win/com/locks.h"

#include <windows.h>

#include <objbase.h>
#include <olectl.h>

namespace {

// The library starts at the first export that needs its classes, not in
// DllMain: a process that only loads the library, or only asks whether it
// may unload it, does nothing for it. The start writes nothing to the
// registry and shows nothing, in whatever process it runs (Explorer, its
// thumbnail and preview hosts, the search indexer): the file classes are
// bound by registration alone.
class Start {
public:
    // Once per process, whichever thread asks first; the others wait for it.
    // S_OK once started, with factories or, when the start failed, without
    // them (every request then answers CLASS_E_CLASSNOTAVAILABLE; starting
    // again would tell no more); E_OUTOFMEMORY when memory ran out, which
    // leaves nothing started, so that a later call tries again.
    HRESULT Run() noexcept {
        if (::InterlockedCompareExchange(&done_, 0, 0)) return S_OK;
        const zmi::win::com::Lock guard(lock_);
        if (done_) return S_OK;
        // The module class first, then the page class, as the units start in
        // order. Any failure but memory's counts as started.
        const HRESULT started = zmi::win::com::Guarded(
            [] {
                zmi::module::LoadModule();
                zmi::page::RegisterPageClasses();
            },
            {.otherwise = S_OK});
        if (started == E_OUTOFMEMORY) {
            // The factories go with the instances; the page class, if it got
            // in, is found the same way again.
            zmi::module::UnloadModule();
            return started;
        }
        ::InterlockedExchange(&done_, 1);
        return S_OK;
    }

    bool Done() { return ::InterlockedCompareExchange(&done_, 0, 0) != 0; }

private:
    // Made by the runtime before DllMain's attach: a critical section needs
    // nothing that the loader's lock forbids.
    zmi::win::com::CriticalSection lock_;
    volatile LONG done_ = 0;
};

Start start;

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    // At process exit the memory goes with the process; only an unload frees
    // the instances and factories, and only when the library had started.
    if (reason == DLL_PROCESS_DETACH && !reserved && start.Done()) zmi::module::UnloadModule();
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* object) {
    if (const HRESULT started = start.Run(); FAILED(started)) {
        if (object) *object = nullptr;
        return started;
    }
    return zmi::module::GetClassObject(clsid, riid, object);
}

// Never starts the library: one that has not started holds nothing that
// would keep it loaded.
STDAPI DllCanUnloadNow() {
    return zmi::module::CanUnloadNow();
}

STDAPI DllRegisterServer() {
    if (const HRESULT started = start.Run(); FAILED(started)) return started;
    return zmi::module::RegisterServer();
}

STDAPI DllUnregisterServer() {
    if (const HRESULT started = start.Run(); FAILED(started)) return started;
    return zmi::module::UnregisterServer();
}
