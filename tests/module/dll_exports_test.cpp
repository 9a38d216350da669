// dll_exports_test DLL [gtest options]: the library's four exports as a
// client meets them, the library loaded from its built file; and what a fresh
// copy of it does when loaded, started and asked for objects: nothing that
// Explorer's processes would see, but the objects.
#include "shell_test_support.h"

#include <gtest/gtest.h>

#include <commctrl.h>
#include <prsht.h>
#include <shlobj.h>

#include <cwchar>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using zmi::test::kClsid;
using zmi::test::Ref;
using zmi::test::SelectionData;

const CLSID kOtherClsid = {
    0x66040C3B, 0xCD8F, 0x4FA9, {0xBA, 0x05, 0xEB, 0xEB, 0x33, 0x1A, 0xC5, 0x31}};
// Every class whose objects Explorer asks for: the property sheet handler,
// the thumbnail and the info tip.
const CLSID kThumbnailClsid = {
    0x8E455583, 0x50AE, 0x4757, {0x97, 0x3E, 0xF2, 0xC8, 0x59, 0x04, 0xAA, 0x34}};
const CLSID kInfoTipClsid = {
    0x1D911377, 0x6852, 0x4A8B, {0xB0, 0xC5, 0x2A, 0xAD, 0xD0, 0x89, 0x5B, 0xDC}};
const CLSID* const kServedClasses[] = {&kClsid, &kThumbnailClsid, &kInfoTipClsid};

std::wstring libraryPath;
HMODULE library = nullptr;

using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
using CanUnloadNowFn = HRESULT(STDAPICALLTYPE*)();

template <typename F>
F Export(HMODULE from, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(from, name)));
}
template <typename F>
F Export(const char* name) {
    return Export<F>(library, name);
}

HRESULT GetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    return Export<GetClassObjectFn>("DllGetClassObject")(clsid, riid, object);
}
HRESULT CanUnloadNow() {
    return Export<CanUnloadNowFn>("DllCanUnloadNow")();
}

Ref<IClassFactory> Factory() {
    IClassFactory* factory = nullptr;
    EXPECT_EQ(GetClassObject(kClsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    return Ref<IClassFactory>(factory);
}

template <typename T>
Ref<T> Create(REFIID riid) {
    T* object = nullptr;
    EXPECT_EQ(Factory()->CreateInstance(nullptr, riid, reinterpret_cast<void**>(&object)), S_OK);
    return Ref<T>(object);
}

// An outer object that aggregates ours and counts the references it is given.
struct Outer final : IUnknown {
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++references); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--references); }
    long references = 1;
};

TEST(DllGetClassObject, AnotherClassIdIsNotAvailable) {
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(GetClassObject(kOtherClsid, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
}

TEST(DllGetClassObject, OurClassGivesAFactoryAndNothingElse) {
    void* object = nullptr;
    EXPECT_EQ(GetClassObject(kClsid, IID_IShellExtInit, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_NE(Factory(), nullptr);
    IUnknown* unknown = nullptr;
    EXPECT_EQ(GetClassObject(kClsid, IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    unknown->Release();
}

TEST(CreateInstance, AnswersItsErrors) {
    const auto factory = Factory();
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IShellExtInit, nullptr), E_POINTER);
    Outer outer;
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->CreateInstance(&outer, IID_IShellExtInit, &object), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
}

TEST(CreateInstance, AggregatedObjectDelegatesToItsOuterObject) {
    Outer outer;
    IUnknown* inner = nullptr;
    ASSERT_EQ(Factory()->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&inner)),
              S_OK);
    IShellExtInit* init = nullptr;
    ASSERT_EQ(inner->QueryInterface(IID_IShellExtInit, reinterpret_cast<void**>(&init)), S_OK);
    EXPECT_EQ(outer.references, 2);
    init->Release();
    EXPECT_EQ(outer.references, 1);
    inner->Release();
    EXPECT_EQ(CanUnloadNow(), S_OK);
}

TEST(CreateInstance, ObjectAnswersItsInterfaces) {
    const auto init = Create<IShellExtInit>(IID_IShellExtInit);
    for (const IID* iid : {&IID_IUnknown, &IID_IShellPropSheetExt, &IID_IPersist}) {
        IUnknown* other = nullptr;
        EXPECT_EQ(init->QueryInterface(*iid, reinterpret_cast<void**>(&other)), S_OK);
        other->Release();
    }
    IPersist* persist = nullptr;
    ASSERT_EQ(init->QueryInterface(IID_IPersist, reinterpret_cast<void**>(&persist)), S_OK);
    CLSID clsid{};
    EXPECT_EQ(persist->GetClassID(&clsid), S_OK);
    EXPECT_TRUE(::IsEqualCLSID(clsid, kClsid));
    persist->Release();
}

TEST(DllCanUnloadNow, FollowsObjectsFactoryReferencesAndLocks) {
    EXPECT_EQ(CanUnloadNow(), S_OK);
    {
        const auto factory = Factory();
        EXPECT_EQ(CanUnloadNow(), S_FALSE);
        EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    }
    EXPECT_EQ(CanUnloadNow(), S_FALSE);
    EXPECT_EQ(Factory()->LockServer(FALSE), S_OK);
    EXPECT_EQ(CanUnloadNow(), S_OK);
    {
        const auto object = Create<IShellExtInit>(IID_IShellExtInit);
        EXPECT_EQ(CanUnloadNow(), S_FALSE);
    }
    EXPECT_EQ(CanUnloadNow(), S_OK);
}

TEST(Initialize, DropListAndEmptyDropList) {
    const std::wstring folder = zmi::test::TempFolder();
    const std::wstring path = folder + L"\\dropped.pk3";
    zmi::test::WriteArchive(path, "mp_dropped");
    const auto init = Create<IShellExtInit>(IID_IShellExtInit);
    const Ref<IDataObject> files(SelectionData::DropList({path}));
    EXPECT_EQ(init->Initialize(nullptr, files.get(), nullptr), S_OK);
    const Ref<IDataObject> empty(SelectionData::DropList({}));
    EXPECT_EQ(init->Initialize(nullptr, empty.get(), nullptr), E_FAIL);
    const Ref<IDataObject> ids(SelectionData::IdListArray(folder, {path}));
    EXPECT_EQ(init->Initialize(nullptr, ids.get(), nullptr), S_OK);
}

BOOL CALLBACK Collect(HPROPSHEETPAGE page, LPARAM param) {
    reinterpret_cast<std::vector<HPROPSHEETPAGE>*>(param)->push_back(page);
    return TRUE;
}

BOOL CALLBACK FindCountText(HWND child, LPARAM found) {
    char text[128] = {};
    ::GetWindowTextA(child, text, sizeof text);
    if (std::string(text) == "Contains 1 map") *reinterpret_cast<bool*>(found) = true;
    return TRUE;
}

// While a page that an object added is open, the library stays; once the
// sheet has gone, it may go.
TEST(DllCanUnloadNow, FalseWhileAPageIsOpen) {
    const std::wstring path = zmi::test::TempFolder() + L"\\open.iwd";
    zmi::test::WriteArchive(path, "mp_open");
    std::vector<HPROPSHEETPAGE> pages;
    {
        const auto init = Create<IShellExtInit>(IID_IShellExtInit);
        const Ref<IDataObject> files(SelectionData::DropList({path}));
        ASSERT_EQ(init->Initialize(nullptr, files.get(), nullptr), S_OK);
        IShellPropSheetExt* ext = nullptr;
        ASSERT_EQ(init->QueryInterface(IID_IShellPropSheetExt, reinterpret_cast<void**>(&ext)),
                  S_OK);
        EXPECT_EQ(ext->AddPages(&Collect, reinterpret_cast<LPARAM>(&pages)), S_OK);
        ext->Release();
    }
    ASSERT_EQ(pages.size(), 1u);
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_MODELESS | PSH_NOAPPLYNOW;
    header.pszCaption = L"open.iwd";
    header.nPages = 1;
    header.phpage = pages.data();
    const HWND sheet = reinterpret_cast<HWND>(::PropertySheetW(&header));
    ASSERT_NE(sheet, nullptr);
    const HWND page = reinterpret_cast<HWND>(::SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    ASSERT_NE(page, nullptr);
    // The page form is the page dialog's child; its count label is filled.
    bool filled = false;
    ::EnumChildWindows(page, &FindCountText, reinterpret_cast<LPARAM>(&filled));
    EXPECT_TRUE(filled);
    EXPECT_EQ(CanUnloadNow(), S_FALSE);
    ::DestroyWindow(sheet);
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
    EXPECT_EQ(CanUnloadNow(), S_OK);
}

// --- Loading and starting ------------------------------------------------------

using ExportFn = HRESULT(STDAPICALLTYPE*)();

// A key and everything below it: each key's path, and its values with their
// types and data.
using RegistryTree = std::map<std::wstring, std::map<std::wstring, std::wstring>>;

void ReadTree(HKEY root, const std::wstring& path, RegistryTree& tree) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    const std::unique_ptr<std::remove_pointer_t<HKEY>, decltype(&::RegCloseKey)> held(
        key, &::RegCloseKey);
    auto& values = tree[path];
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        BYTE data[1024];
        DWORD nameSize = 256, type = 0, dataSize = sizeof data;
        if (::RegEnumValueW(key, i, name, &nameSize, nullptr, &type, data, &dataSize) !=
            ERROR_SUCCESS)
            break;
        values[name] = std::to_wstring(type) + L":" +
                       std::wstring(reinterpret_cast<const wchar_t*>(data), dataSize / 2);
    }
    std::vector<std::wstring> subkeys;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD nameSize = 256;
        if (::RegEnumKeyExW(key, i, name, &nameSize, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        subkeys.push_back(name);
    }
    for (const std::wstring& subkey : subkeys) ReadTree(root, path + L"\\" + subkey, tree);
}

// The file classes that registration binds where they are missing, and our class's own key.
RegistryTree ClassesOfOurs() {
    RegistryTree tree;
    for (const wchar_t* key :
         {L".IWD", L".PK3", L"COD2MapFile", L"CODMapFile", zmi::test::kClsidKey})
        ReadTree(HKEY_CLASSES_ROOT, key, tree);
    return tree;
}

std::wstring StringValue(const wchar_t* text) {
    return std::to_wstring(REG_SZ) + L":" + std::wstring(text, std::wcslen(text) + 1);
}

// Both extensions bound to the file classes the module names, as
// registration binds them where nothing is bound yet: each class named after
// the archive's kind, with the emblem of the library at that path.
RegistryTree BoundFileClasses(const std::wstring& server) {
    const std::wstring icon = server + L",-101";
    return {{L".IWD", {{L"", StringValue(L"COD2MapFile")}}},
            {L".PK3", {{L"", StringValue(L"CODMapFile")}}},
            {L"COD2MapFile", {{L"", StringValue(L"Call of Duty 2 Archive")}}},
            {L"COD2MapFile\\DefaultIcon", {{L"", StringValue(icon.c_str())}}},
            {L"CODMapFile", {{L"", StringValue(L"Call of Duty / United Offensive Archive")}}},
            {L"CODMapFile\\DefaultIcon", {{L"", StringValue(icon.c_str())}}}};
}

BOOL CALLBACK CollectWindow(HWND window, LPARAM param) {
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    if (process == ::GetCurrentProcessId())
        reinterpret_cast<std::set<HWND>*>(param)->insert(window);
    return TRUE;
}

std::set<HWND> WindowsOfThisProcess() {
    std::set<HWND> windows;
    ::EnumWindows(&CollectWindow, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

// A copy of the built library under a name of its own, so that it loads as a
// library of its own beside the one the other cases share, and freed at the end.
class FreshCopy {
public:
    explicit FreshCopy(const std::wstring& name)
        : path_(zmi::test::TempFolder() + L"\\" + name + L".dll") {
        EXPECT_TRUE(::CopyFileW(libraryPath.c_str(), path_.c_str(), FALSE));
    }
    ~FreshCopy() {
        if (module_) {
            EXPECT_TRUE(::FreeLibrary(module_));
        }
    }
    FreshCopy(const FreshCopy&) = delete;
    FreshCopy& operator=(const FreshCopy&) = delete;

    // The temporary folder's path has no space: registration writes it as it is.
    const std::wstring& path() const { return path_; }

    void Load() {
        module_ = ::LoadLibraryW(path_.c_str());
        ASSERT_NE(module_, nullptr);
    }
    // Whatever it answers, the reference on a factory is given back.
    HRESULT GetClassObject(IClassFactory** factory = nullptr, REFCLSID clsid = kClsid) const {
        IClassFactory* got = nullptr;
        const HRESULT result = Export<GetClassObjectFn>(module_, "DllGetClassObject")(
            clsid, IID_IClassFactory, reinterpret_cast<void**>(&got));
        if (factory)
            *factory = got;
        else if (got)
            got->Release();
        return result;
    }
    HRESULT Call(const char* name) const { return Export<ExportFn>(module_, name)(); }

private:
    std::wstring path_;
    HMODULE module_ = nullptr;
};

// An object of every class the copy serves, as Explorer asks for them, then released.
void ExpectEachObjectMade(const FreshCopy& copy) {
    for (const CLSID* clsid : kServedClasses) {
        IClassFactory* factory = nullptr;
        EXPECT_EQ(copy.GetClassObject(&factory, *clsid), S_OK);
        if (!factory) continue;
        const Ref<IClassFactory> held(factory);
        IUnknown* object = nullptr;
        EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)),
                  S_OK);
        if (object) object->Release();
    }
}

// Explorer, its thumbnail and preview hosts and the search indexer load the
// library for pages, thumbnails and tips, often where they may not write the
// registry and with no user to answer a box. Loading, starting at whichever
// export comes first and making every class's objects write nothing and show
// nothing, even where the file classes are missing; only registration binds
// them, and they stay after unregistration.
TEST(Start, LoadingStartingAndMakingObjectsWriteNothingAndShowNothing) {
    struct Case {
        const char* name;  // the export called first
        bool binds;        // it binds the file classes
    };
    const Case cases[] = {
        {"DllCanUnloadNow", false},
        {"DllGetClassObject", false},
        {"DllRegisterServer", true},
        {"DllUnregisterServer", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zmi::test::RemoveFileClasses();
        ASSERT_EQ(ClassesOfOurs(), RegistryTree{});
        const std::set<HWND> windows = WindowsOfThisProcess();
        const std::string name = c.name;
        FreshCopy copy(L"start-" + std::wstring(name.begin(), name.end()));
        zmi::test::BoxWatcher watcher;
        copy.Load();
        EXPECT_EQ(WindowsOfThisProcess(), windows);
        EXPECT_EQ(ClassesOfOurs(), RegistryTree{});

        // Each succeeds; DllCanUnloadNow's S_OK is an idle library's answer.
        EXPECT_EQ(name == "DllGetClassObject" ? copy.GetClassObject() : copy.Call(c.name), S_OK);
        // What a registration wrote goes again; the file classes stay.
        if (name == "DllRegisterServer") {
            EXPECT_EQ(copy.Call("DllUnregisterServer"), S_OK);
        }
        ExpectEachObjectMade(copy);
        EXPECT_TRUE(watcher.Stop().empty());
        EXPECT_EQ(WindowsOfThisProcess(), windows);
        EXPECT_EQ(ClassesOfOurs(), c.binds ? BoundFileClasses(copy.path()) : RegistryTree{});
    }
    zmi::test::RemoveFileClasses();
}

// HKEY_CLASSES_ROOT of this process, while it lives, is a volatile key under
// which the registry makes no lasting key: every write under it fails, as it
// does for a process without the right to write there (which Wine, granting
// every right, cannot otherwise play). Reads find nothing, as where the file
// classes are missing.
class RefusingClassesRoot {
public:
    RefusingClassesRoot() {
        if (::RegCreateKeyExW(HKEY_CURRENT_USER, kPath, 0, nullptr, REG_OPTION_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &key_, nullptr) != ERROR_SUCCESS)
            key_ = nullptr;
        else
            overridden_ = ::RegOverridePredefKey(HKEY_CLASSES_ROOT, key_) == ERROR_SUCCESS;
    }
    ~RefusingClassesRoot() {
        if (overridden_) ::RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
        if (key_) {
            ::RegCloseKey(key_);
            ::RegDeleteKeyW(HKEY_CURRENT_USER, kPath);
        }
    }
    RefusingClassesRoot(const RefusingClassesRoot&) = delete;
    RefusingClassesRoot& operator=(const RefusingClassesRoot&) = delete;

    // In place, and refusing: a lasting key cannot be made under it.
    bool Refuses() const {
        if (!overridden_) return false;
        HKEY made = nullptr;
        const LONG result =
            ::RegCreateKeyExW(HKEY_CLASSES_ROOT, L"zmi-probe", 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_WRITE, nullptr, &made, nullptr);
        if (made) ::RegCloseKey(made);
        return result != ERROR_SUCCESS;
    }

private:
    static constexpr const wchar_t* kPath = L"Software\\zmi-refusing-classes-root";
    HKEY key_ = nullptr;
    bool overridden_ = false;
};

// Where the registry refuses every write, the library starts and makes every
// class's objects as anywhere else, and shows nothing; registration, the one
// call that writes, answers its failure, and shows nothing either.
TEST(Start, WhereTheRegistryRefusesWritesNothingIsShown) {
    zmi::test::RemoveFileClasses();
    FreshCopy copy(L"refused");
    copy.Load();
    zmi::test::BoxWatcher watcher;
    {
        const RefusingClassesRoot refusing;
        ASSERT_TRUE(refusing.Refuses());
        ExpectEachObjectMade(copy);
        EXPECT_EQ(copy.Call("DllRegisterServer"), E_FAIL);
    }
    EXPECT_TRUE(watcher.Stop().empty());
    EXPECT_EQ(ClassesOfOurs(), RegistryTree{});
}

// A library never started frees nothing when it goes, and its load and
// unload leave the registry as they found it.
TEST(Start, ALibraryNeverStartedUnloadsCleanly) {
    zmi::test::RemoveFileClasses();
    {
        FreshCopy copy(L"never-started");
        copy.Load();
        EXPECT_EQ(copy.Call("DllCanUnloadNow"), S_OK);
    }
    EXPECT_EQ(ClassesOfOurs(), RegistryTree{});
}

// One thread's request for the class object, made once every thread is waiting.
struct Asker {
    const FreshCopy* copy;
    HANDLE go;
    IClassFactory* factory = nullptr;
    HRESULT answer = E_FAIL;

    static DWORD WINAPI Run(void* self) {
        auto& asker = *static_cast<Asker*>(self);
        ::WaitForSingleObject(asker.go, INFINITE);
        asker.answer = asker.copy->GetClassObject(&asker.factory);
        return 0;
    }
};

// Threads that ask at the same moment share one start: one set of factories,
// so every one of them is handed the same factory.
TEST(Start, ThreadsAskingAtOnceShareOneStart) {
    zmi::test::RemoveFileClasses();
    FreshCopy copy(L"threads");
    copy.Load();
    using Owned = std::unique_ptr<void, decltype(&::CloseHandle)>;
    const Owned go(::CreateEventW(nullptr, TRUE, FALSE, nullptr), &::CloseHandle);
    ASSERT_TRUE(go);
    std::vector<Asker> askers(8, Asker{&copy, go.get()});
    std::vector<Owned> threads;
    std::vector<HANDLE> waited;
    for (Asker& asker : askers) {
        threads.emplace_back(::CreateThread(nullptr, 0, &Asker::Run, &asker, 0, nullptr),
                             &::CloseHandle);
        ASSERT_TRUE(threads.back());
        waited.push_back(threads.back().get());
    }
    ::SetEvent(go.get());
    ::WaitForMultipleObjects(static_cast<DWORD>(waited.size()), waited.data(), TRUE, INFINITE);
    for (const Asker& asker : askers) {
        EXPECT_EQ(asker.answer, S_OK);
        EXPECT_EQ(asker.factory, askers[0].factory);
        if (asker.factory) asker.factory->Release();
    }
    EXPECT_EQ(ClassesOfOurs(), RegistryTree{});
    EXPECT_EQ(copy.Call("DllCanUnloadNow"), S_OK);
}

}  // namespace

int main(int argc, char** argv) {
    ::OleInitialize(nullptr);
    INITCOMMONCONTROLSEX classes{sizeof classes, ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&classes);
    ::testing::InitGoogleTest(&argc, argv);
    if (argc < 2) {
        std::fputs("usage: dll_exports_test DLL\n", stderr);
        return 2;
    }
    const std::string path = argv[1];
    libraryPath.assign(path.begin(), path.end());
    library = ::LoadLibraryW(libraryPath.c_str());
    if (!library) {
        std::fprintf(stderr, "cannot load %s: error %lu\n", path.c_str(), ::GetLastError());
        return 1;
    }
    const int result = RUN_ALL_TESTS();
    if (!::FreeLibrary(library)) return 1;
    ::OleUninitialize();
    return result;
}
