// What the COM server shares between all threads of the process, kept in one
// place (server.cpp): the counts that decide whether the library may be
// unloaded, the list of class factories, and the list of module instances
// with the thread of each. Nothing else in the library changes after it has
// started. It knows nothing of what the objects it serves show: the module
// wires factories to pages.
#pragma once

#include <unknwn.h>
#include <windows.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zmi::win::com {

// --- Counts (atomic) ---------------------------------------------------------

void ObjectCreated();
void ObjectDestroyed();
void FactoryReferenced();
void FactoryReleased();
void LockServer(bool lock);
// No live object, no reference on a class factory, no lock.
bool CanUnloadNow();

// --- Class factories (many readers, one writer) -------------------------------

// What a class is to registration, said when its factory is made: a
// property sheet handler, registered under the file classes its module
// component names, or a class that Explorer shows an archive through at a
// glance, bound to those classes and extensions.
enum class FactoryKind { Handler, Glance };

// The settings a class factory serves and registers.
struct FactoryInfo {
    CLSID clsid;
    std::wstring className;    // the handler component's name
    std::wstring description;  // the COM class's description
    std::wstring threadingModel;
    FactoryKind kind = FactoryKind::Handler;
};

class ClassFactoryBase : public IClassFactory {
public:
    explicit ClassFactoryBase(FactoryInfo info) : info_(std::move(info)) {}
    virtual ~ClassFactoryBase() = default;
    ClassFactoryBase(const ClassFactoryBase&) = delete;
    ClassFactoryBase& operator=(const ClassFactoryBase&) = delete;

    const FactoryInfo& info() const { return info_; }

    // The factory lives as long as the library; each reference on it counts
    // against unloading.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

private:
    FactoryInfo info_;
    long references_ = 0;
};

// Puts a factory at the front of the list: the newest answers first.
void AddClassFactory(std::unique_ptr<ClassFactoryBase> factory);
// The first factory of the list with that class id, asked for the interface;
// CLASS_E_CLASSNOTAVAILABLE with a null pointer when there is none.
HRESULT GetClassObject(REFCLSID clsid, REFIID riid, void** object);
// The factories' settings, newest first, as registration walks them.
std::vector<FactoryInfo> ClassFactories();
void FreeClassFactories();

// --- Module instances (one lock) -----------------------------------------------

// A module instance: it belongs to the thread that created it.
class ModuleInstance {
public:
    ModuleInstance() : thread_(::GetCurrentThreadId()) {}
    virtual ~ModuleInstance() = default;
    ModuleInstance(const ModuleInstance&) = delete;
    ModuleInstance& operator=(const ModuleInstance&) = delete;

    DWORD thread() const { return thread_; }

private:
    DWORD thread_;
};

// Joins the list; answers the instance, which the list owns from now on.
ModuleInstance& AddModuleInstance(std::unique_ptr<ModuleInstance> instance);
// The calling thread's newest instance, or null.
ModuleInstance* NewestModuleInstanceOfThisThread();
// When the library is unloaded.
void FreeModuleInstances();
std::size_t ModuleInstanceCount();

}  // namespace zmi::win::com
