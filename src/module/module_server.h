// The module as a COM server: what happens when the library starts, the four
// exported entry points, and which module instance serves a new object.
#pragma once

#include "module/module_main.h"

#include <windows.h>

namespace zmi::module {

// At the library's start: one throw-away module instance, then one class
// factory per handler component in creation order, the newest first in the
// list, then the glances'. Writes nothing and shows nothing. When it fails
// (out of memory, say) it leaves no factory behind, so that a later start
// begins afresh, and the failure passes on.
void LoadModule();
// When the library is unloaded: every module instance, then the factories.
void UnloadModule();

HRESULT GetClassObject(REFCLSID clsid, REFIID riid, void** object);
HRESULT CanUnloadNow();
// Writes and removes through the given registry: the system's for the
// exports, one that refuses writes in tests.
HRESULT RegisterServer(const win::com::RegistryWriter& registry = win::com::SystemRegistry());
HRESULT UnregisterServer(const win::com::RegistryWriter& registry = win::com::SystemRegistry());

// The library's file as registration writes it: its long path, or its short
// one when the long one has a space.
std::wstring ServerPath();

// The calling thread's newest module instance, made when it has none.
TSxModule1& ThreadModule();
// The component of that name that serves a new object: in the thread's
// newest module instance, or in a new one when that component serves a live
// object already.
TSxShellPropSheetExt& HandlerForNewObject(const std::wstring& className);

}  // namespace zmi::module
