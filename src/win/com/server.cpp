/*
 * Holds the state the whole library shares as a COM server: the counts that decide whether it may
 * be unloaded, the class factories and the module instances. A request for a class searches the
 * factories under a shared lock and then asks the one found for the interface, which raises the
 * factory count. The two lists own their entries and have a lock each, while the counts need none.
 */
#include "win/com/server.h"

#include "win/com/interfaces.h"
#include "win/com/locks.h"

#include <utility>

namespace zmi::win::com {
namespace {

// The counts change from any thread; the Interlocked functions make each
// change atomic.
volatile LONG liveObjects = 0;
// References held on all factories together; each factory also counts its own.
volatile LONG factoryReferences = 0;
volatile LONG serverLocks = 0;

// Newest first. Written when the library starts and when it is unloaded;
// read by every request for a class object and by registration.
ReadWriteLock factoryLock;
// This list, not the reference count, keeps a factory alive.
std::vector<std::unique_ptr<ClassFactoryBase>> factories;

// All threads' module instances, oldest first.
CriticalSection instanceLock;
std::vector<std::unique_ptr<ModuleInstance>> instances;

}  // namespace

void ObjectCreated() {
    ::InterlockedIncrement(&liveObjects);
}
void ObjectDestroyed() {
    ::InterlockedDecrement(&liveObjects);
}
void FactoryReferenced() {
    ::InterlockedIncrement(&factoryReferences);
}
void FactoryReleased() {
    ::InterlockedDecrement(&factoryReferences);
}
// Each call with true needs a later one with false, or the count never returns to zero and the
// library stays loaded.
void LockServer(bool lock) {
    if (lock)
        ::InterlockedIncrement(&serverLocks);
    else
        ::InterlockedDecrement(&serverLocks);
}
bool CanUnloadNow() {
    // Exchanging 0 for 0 changes nothing and serves as an atomic read of the count.
    return ::InterlockedCompareExchange(&liveObjects, 0, 0) == 0 &&
           ::InterlockedCompareExchange(&factoryReferences, 0, 0) == 0 &&
           ::InterlockedCompareExchange(&serverLocks, 0, 0) == 0;
}

HRESULT STDMETHODCALLTYPE ClassFactoryBase::QueryInterface(REFIID riid, void** object) {
    static const QITAB kInterfaces[] = {QITABENT(ClassFactoryBase, IClassFactory), {}};
    return FindInterface(this, kInterfaces, riid, object);
}

ULONG STDMETHODCALLTYPE ClassFactoryBase::AddRef() {
    FactoryReferenced();
    return static_cast<ULONG>(::InterlockedIncrement(&references_));
}

// Reaching zero destroys nothing, so the same factory can be handed out again later.
ULONG STDMETHODCALLTYPE ClassFactoryBase::Release() {
    FactoryReleased();
    return static_cast<ULONG>(::InterlockedDecrement(&references_));
}

HRESULT STDMETHODCALLTYPE ClassFactoryBase::LockServer(BOOL lock) {
    // Without the qualifier the name would find this very method, which would then call itself
    // without end.
    com::LockServer(lock != FALSE);
    return S_OK;
}

void AddClassFactory(std::unique_ptr<ClassFactoryBase> factory) {
    const ExclusiveLock writing(factoryLock);
    // Put in front, a factory is found before an older one with the same class identifier.
    factories.insert(factories.begin(), std::move(factory));
}

HRESULT GetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    ClassFactoryBase* found = nullptr;
    {
        const SharedLock reading(factoryLock);
        for (const auto& factory : factories)
            if (::IsEqualCLSID(factory->info().clsid, clsid)) {
                found = factory.get();
                break;
            }
    }
    // The factories stay until the library is unloaded, so no lock is needed
    // to talk to the one found.
    if (!found) return CLASS_E_CLASSNOTAVAILABLE;
    // The reference that QueryInterface adds belongs to the caller, who must release it.
    return found->QueryInterface(riid, object);
}

// Hands out copies, so that the caller can go through them without holding the lock.
std::vector<FactoryInfo> ClassFactories() {
    const SharedLock reading(factoryLock);
    std::vector<FactoryInfo> infos;
    for (const auto& factory : factories) infos.push_back(factory->info());
    return infos;
}

// Destroys the factories whatever their reference counts, so no pointer to one may be used
// afterwards.
void FreeClassFactories() {
    const ExclusiveLock writing(factoryLock);
    factories.clear();
}

// The vector holds pointers, so the reference returned stays valid while the list grows, until
// FreeModuleInstances.
ModuleInstance& AddModuleInstance(std::unique_ptr<ModuleInstance> instance) {
    const Lock guard(instanceLock);
    instances.push_back(std::move(instance));
    return *instances.back();
}

ModuleInstance* NewestModuleInstanceOfThisThread() {
    const DWORD thread = ::GetCurrentThreadId();
    const Lock guard(instanceLock);
    // Going backwards meets the newest first: with instances of threads 7, 9 and 7, thread 7 gets
    // the third.
    for (auto it = instances.rbegin(); it != instances.rend(); ++it)
        if ((*it)->thread() == thread) return it->get();
    return nullptr;
}

void FreeModuleInstances() {
    std::vector<std::unique_ptr<ModuleInstance>> leaving;
    {
        const Lock guard(instanceLock);
        // The swap empties the shared list in one step, so a lookup made while the destructors run
        // finds no instance that is being destroyed.
        leaving.swap(instances);
    }
    // Destroyed outside the lock, newest first.
    while (!leaving.empty()) leaving.pop_back();
}

std::size_t ModuleInstanceCount() {
    const Lock guard(instanceLock);
    return instances.size();
}

}  // namespace zmi::win::com
