// zarnMapInfo.dll: the library's entry point and its four exports.
#include "module/module_server.h"
#include "page/page_class.h"
#include "win/com/locks.h"

#include <windows.h>

#include <objbase.h>
#include <olectl.h>

namespace {

// The library starts at the first export that needs its classes, not in
// DllMain: the module's creation handler writes the registry and may show a
// message box, and Windows allows neither under the loader's lock. A process
// that only loads the library, or only asks whether it may unload it, leaves
// everything as it was.
class Start {
public:
    // Once per process, whichever thread asks first; the others wait for it.
    void Run() noexcept {
        if (::InterlockedCompareExchange(&done_, 0, 0)) return;
        const zmi::win::com::Lock guard(lock_);
        // A message box of the creation handler pumps messages, so the
        // starting thread itself can come back here: it gets what has started
        // so far rather than a second start.
        if (done_ || starter_ == ::GetCurrentThreadId()) return;
        starter_ = ::GetCurrentThreadId();
        // The module class first (its creation handler binds the file
        // classes), then the page class, as the units start in order.
        try {
            zmi::module::LoadModule();
            zmi::page::RegisterPageClasses();
        } catch (...) {
            // A library without factories answers every request with
            // CLASS_E_CLASSNOTAVAILABLE; starting again would tell no more.
        }
        starter_ = 0;
        ::InterlockedExchange(&done_, 1);
    }

    bool Done() { return ::InterlockedCompareExchange(&done_, 0, 0) != 0; }

private:
    // Made by the runtime before DllMain's attach: a critical section needs
    // nothing that the loader's lock forbids.
    zmi::win::com::CriticalSection lock_;
    DWORD starter_ = 0;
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
    start.Run();
    return zmi::module::GetClassObject(clsid, riid, object);
}

// Never starts the library: with nothing started there is nothing to keep it.
STDAPI DllCanUnloadNow() {
    return zmi::module::CanUnloadNow();
}

STDAPI DllRegisterServer() {
    start.Run();
    return zmi::module::RegisterServer();
}

STDAPI DllUnregisterServer() {
    start.Run();
    return zmi::module::UnregisterServer();
}
