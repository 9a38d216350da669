// dll_exports_test DLL [gtest options]: the library's four exports as a
// client meets them, the library loaded from its built file.
#include "shell_test_support.h"

#include <gtest/gtest.h>

#include <commctrl.h>
#include <prsht.h>
#include <shlobj.h>

#include <memory>
#include <string>

namespace {

using zmi::test::kClsid;
using zmi::test::Ref;
using zmi::test::SelectionData;

const CLSID kOtherClsid = {
    0x66040C3B, 0xCD8F, 0x4FA9, {0xBA, 0x05, 0xEB, 0xEB, 0x33, 0x1A, 0xC5, 0x31}};

std::wstring libraryPath;
HMODULE library = nullptr;

using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
using CanUnloadNowFn = HRESULT(STDAPICALLTYPE*)();

template <typename F>
F Export(const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(library, name)));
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
