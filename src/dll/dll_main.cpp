// zarnMapInfo.dll: the library's entry point and its four exports.
#include "module/module_server.h"
#include "page/page_class.h"

#include <windows.h>

#include <objbase.h>
#include <olectl.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    switch (reason) {
        case DLL_PROCESS_ATTACH:
            // The module class first (its creation handler binds the file
            // classes), then the page class, as the units start in order.
            try {
                zmi::module::LoadModule();
                zmi::page::RegisterPageClasses();
            } catch (...) {
                // A library without factories answers every request with
                // CLASS_E_CLASSNOTAVAILABLE; refusing to load would tell no more.
            }
            return TRUE;
        case DLL_PROCESS_DETACH:
            // At process exit the memory goes with the process; only an
            // unload frees the instances and factories.
            if (!reserved) zmi::module::UnloadModule();
            return TRUE;
        default: return TRUE;
    }
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* object) {
    return zmi::module::GetClassObject(clsid, riid, object);
}

STDAPI DllCanUnloadNow() {
    return zmi::module::CanUnloadNow();
}

STDAPI DllRegisterServer() {
    return zmi::module::RegisterServer();
}

STDAPI DllUnregisterServer() {
    return zmi::module::UnregisterServer();
}
