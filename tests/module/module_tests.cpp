// The extension module linked into a test program: which module instance
// serves an object, what Initialize keeps of a selection, what a page holds,
// what a refused registry write and an exhausted heap do. The program carries
// the library's own resources, so it finds the strings and the page dialog as
// the library does.
#include "mapinfo/map_info.h"
#include "module/handler_object.h"
#include "module/module_server.h"
#include "page/page_class.h"
#include "shell/shell_classes.h"
#include "shell_test_support.h"
#include "win/com/class_factory.h"
#include "win/com/server.h"
#include "win/form.h"
#include "win/text.h"
#include "zip/errors.h"

#include <gtest/gtest.h>

#include <commctrl.h>
#include <olectl.h>
#include <prsht.h>
#include <shlobj.h>

#include <cstdlib>
#include <memory>
#include <new>

// The heap running out at one chosen allocation of one thread: the test
// thread arms it, counting its own allocations only, and the one at the
// count throws as an exhausted heap does; later ones succeed again.
namespace {
thread_local long allocationsBeforeFailure = -1;
}  // namespace

// The runtime's operator delete, and its other forms of new, which call this
// one, stay: they free with free(), as this allocates with malloc().
void* operator new(std::size_t size) {
    if (allocationsBeforeFailure >= 0 && allocationsBeforeFailure-- == 0) throw std::bad_alloc();
    if (void* memory = std::malloc(size ? size : 1)) return memory;
    throw std::bad_alloc();
}

namespace zmi::module {
namespace {

using test::BoxWatcher;
using test::kClsid;
using test::Ref;
using test::RemoveFileClasses;
using test::SelectionData;

// A new object of the class from its factory, asked for the interface.
template <typename T>
Ref<T> NewObjectOf(const CLSID& clsid, REFIID riid) {
    IClassFactory* factory = nullptr;
    EXPECT_EQ(
        win::com::GetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
        S_OK);
    const Ref<IClassFactory> held(factory);
    T* object = nullptr;
    EXPECT_EQ(factory->CreateInstance(nullptr, riid, reinterpret_cast<void**>(&object)), S_OK);
    return Ref<T>(object);
}

Ref<IShellExtInit> NewObject() {
    return NewObjectOf<IShellExtInit>(kClsid, IID_IShellExtInit);
}

// The component that served the newest object of this thread.
TSxShellPropSheetExt& ServingComponent() {
    return ThreadModule().PK3Sheet;
}

// A selection of one dropped file, read through the object and opened by the
// map table the way the page opens it.
void ExpectDroppedFileOpens(IShellExtInit& object, const std::wstring& path, const char* map,
                            bool isCod2) {
    const Ref<IDataObject> data(SelectionData::DropList({path}));
    ASSERT_EQ(object.Initialize(nullptr, data.get(), nullptr), S_OK);
    const TSxShellPropSheetExt& owner = ServingComponent();
    ASSERT_EQ(owner.SelectedPaths.at(0), path);
    const TMapInfo maps(owner.FirstSelectedPath(), {owner.FirstSelectedOpener(), {}});
    EXPECT_EQ(maps.Count, 1);
    EXPECT_EQ(maps.Maps[0].MapName, map);
    EXPECT_EQ(maps.IsCod2, isCod2);
}

// The allocation of that number (from 0) on this thread fails while it lives.
class FailingAllocation {
public:
    explicit FailingAllocation(long number) { allocationsBeforeFailure = number; }
    ~FailingAllocation() { allocationsBeforeFailure = -1; }
    FailingAllocation(const FailingAllocation&) = delete;
    FailingAllocation& operator=(const FailingAllocation&) = delete;
    // Whether that allocation came: the work made at least that many.
    bool Failed() const { return allocationsBeforeFailure < 0; }
};

// Runs the work with its first allocation failing, then its second, and so
// on; check(number) after each run in which one failed. Answers the number of
// allocations the work makes when none fails.
template <typename Work, typename Check>
long EachAllocationFailing(Work work, Check check) {
    for (long number = 0; number < 10000; ++number) {
        bool failed = false;
        {
            const FailingAllocation failing(number);
            work();
            failed = failing.Failed();
        }
        if (!failed) return number;
        check(number);
    }
    ADD_FAILURE() << "the work never ends without running out";
    return -1;
}

// The class ids of every class the module serves: the handler's and the glances'.
std::vector<CLSID> ServedClasses() {
    std::vector<CLSID> served{kClsid};
    for (const std::wstring_view text : {shell::kThumbnailClsid, shell::kInfoTipClsid}) {
        CLSID clsid{};
        EXPECT_EQ(::CLSIDFromString(std::wstring(text).c_str(), &clsid), S_OK);
        served.push_back(clsid);
    }
    return served;
}

bool AnyFileClassKey() {
    for (const wchar_t* key : {L".IWD", L".PK3", L"COD2MapFile", L"CODMapFile"})
        if (win::com::RegistryKey::Open(HKEY_CLASSES_ROOT, key)) return true;
    return false;
}

// Runs the work on a thread of its own, which has no module instance yet.
template <typename Work>
void OnNewThread(Work work) {
    struct Call {
        static DWORD WINAPI Run(void* self) {
            (*static_cast<Work*>(self))();
            return 0;
        }
    };
    const HANDLE thread = ::CreateThread(nullptr, 0, &Call::Run, &work, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    ::WaitForSingleObject(thread, INFINITE);
    ::CloseHandle(thread);
}

// A registry that refuses to create keys whose path contains a text.
class RefusingRegistry final : public win::com::RegistryWriter {
public:
    explicit RefusingRegistry(std::wstring refused) : refused_(std::move(refused)) {}
    LONG CreateKey(HKEY root, const std::wstring& path, HKEY* key) const override {
        if (path.find(refused_) != std::wstring::npos) return ERROR_ACCESS_DENIED;
        return RegistryWriter::CreateKey(root, path, key);
    }

private:
    std::wstring refused_;
};

TEST(ModuleInstances, TwoLiveObjectsOnOneThreadGetTwoInstances) {
    const auto first = NewObject();
    const std::size_t withFirst = win::com::ModuleInstanceCount();
    TSxShellPropSheetExt* firstComponent = &ServingComponent();
    EXPECT_TRUE(firstComponent->Serving);
    {
        const auto second = NewObject();
        EXPECT_EQ(win::com::ModuleInstanceCount(), withFirst + 1);
        EXPECT_NE(&ServingComponent(), firstComponent);
    }
    // The newest instance serves nothing now, so the next object takes it.
    const auto third = NewObject();
    EXPECT_EQ(win::com::ModuleInstanceCount(), withFirst + 1);
}

DWORD WINAPI ObjectOnAnotherThread(void*) {
    ::CoInitialize(nullptr);
    { const auto there = NewObject(); }
    ::CoUninitialize();
    return 0;
}

TEST(ModuleInstances, EachThreadHasItsOwn) {
    const auto here = NewObject();
    const std::size_t before = win::com::ModuleInstanceCount();
    const HANDLE thread = ::CreateThread(nullptr, 0, &ObjectOnAnotherThread, nullptr, 0, nullptr);
    ::WaitForSingleObject(thread, INFINITE);
    ::CloseHandle(thread);
    EXPECT_EQ(win::com::ModuleInstanceCount(), before + 1);
}

// Explorer and its thumbnail and preview hosts make module instances for
// every object they ask for, often where they may not write the registry:
// an instance binds no file class and shows nothing, even where the classes
// are missing; it only names them for its handlers.
TEST(ModuleInstances, WriteNothingAndShowNothingWhereTheFileClassesAreMissing) {
    RemoveFileClasses();
    BoxWatcher watcher;
    {
        const TSxModule1 module;
        ASSERT_EQ(module.FileClasses.FileClasses.size(), 2u);
        EXPECT_EQ(module.FileClasses.FileClasses[0].FileClassName, L"COD2MapFile");
        EXPECT_EQ(module.FileClasses.FileClasses[0].ExtensionName, L"IWD");
        EXPECT_EQ(module.FileClasses.FileClasses[1].FileClassName, L"CODMapFile");
        EXPECT_EQ(module.FileClasses.FileClasses[1].ExtensionName, L"PK3");
        EXPECT_EQ(module.IWDSheet.FileType, L"COD2MapFile");
        EXPECT_EQ(module.PK3Sheet.FileType, L"CODMapFile");
    }
    // Every class's object, on a thread whose first object makes its instance,
    // and two live at once, whose second makes another.
    OnNewThread([] {
        ::CoInitialize(nullptr);
        for (const CLSID& clsid : ServedClasses()) {
            IClassFactory* factory = nullptr;
            ASSERT_EQ(win::com::GetClassObject(clsid, IID_IClassFactory,
                                               reinterpret_cast<void**>(&factory)),
                      S_OK);
            const Ref<IClassFactory> held(factory);
            IUnknown* first = nullptr;
            IUnknown* second = nullptr;
            EXPECT_EQ(
                factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&first)),
                S_OK);
            EXPECT_EQ(
                factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&second)),
                S_OK);
            if (first) first->Release();
            if (second) second->Release();
        }
        ::CoUninitialize();
    });
    EXPECT_TRUE(watcher.Stop().empty());
    EXPECT_FALSE(AnyFileClassKey());
}

class Selection : public ::testing::Test {
protected:
    void SetUp() override { folder_ = test::TempFolder(); }

    std::wstring Archive(const std::wstring& name, const std::string& map) {
        const std::wstring path = folder_ + L"\\" + name;
        test::WriteArchive(path, map);
        return path;
    }
    std::wstring folder_;
};

TEST_F(Selection, DropListKeepsEveryPathInOrder) {
    const auto a = Archive(L"one.pk3", "mp_one");
    const auto b = Archive(L"two.iwd", "mp_two");
    const auto object = NewObject();
    const Ref<IDataObject> data(SelectionData::DropList({a, b}));
    EXPECT_EQ(object->Initialize(nullptr, data.get(), nullptr), S_OK);
    EXPECT_EQ(ServingComponent().SelectedPaths, (std::vector<std::wstring>{a, b}));
    EXPECT_EQ(ServingComponent().FirstSelectedPath(), win::AnsiFromWide(a));
}

TEST_F(Selection, EmptyDropListFails) {
    const auto object = NewObject();
    const Ref<IDataObject> data(SelectionData::DropList({}));
    EXPECT_EQ(object->Initialize(nullptr, data.get(), nullptr), E_FAIL);
}

TEST_F(Selection, NeitherFormatGivesTheDataObjectsFailure) {
    const auto object = NewObject();
    const Ref<IDataObject> data(SelectionData::Nothing());
    EXPECT_EQ(object->Initialize(nullptr, data.get(), nullptr), DV_E_FORMATETC);
}

TEST_F(Selection, IdListArrayGivesTheItemsPaths) {
    const auto a = Archive(L"first.pk3", "mp_first");
    const auto b = Archive(L"second.pk3", "mp_second");
    const auto object = NewObject();
    const Ref<IDataObject> data(SelectionData::IdListArray(folder_, {a, b}));
    EXPECT_EQ(object->Initialize(nullptr, data.get(), nullptr), S_OK);
    ASSERT_EQ(ServingComponent().SelectedPaths.size(), 2u);
    EXPECT_EQ(test::LongForm(ServingComponent().SelectedPaths[0]), a);
    EXPECT_EQ(test::LongForm(ServingComponent().SelectedPaths[1]), b);
}

TEST_F(Selection, IdListArrayWithoutItemsGivesAnEmptyPath) {
    const auto object = NewObject();
    const Ref<IDataObject> data(SelectionData::IdListArray(folder_, {}));
    EXPECT_EQ(object->Initialize(nullptr, data.get(), nullptr), S_OK);
    EXPECT_TRUE(ServingComponent().SelectedPaths.empty());
    EXPECT_EQ(ServingComponent().FirstSelectedPath(), "");
}

// A name that the ANSI code page cannot spell opens through the wide path;
// the 8-bit path alone names no file.
TEST_F(Selection, NameOutsideTheAnsiCodePageOpens) {
    const auto path = Archive(L"\x043A\x0430\x0440\x0442\x0430-\x03BE.pk3", "mp_wide");
    const auto object = NewObject();
    ExpectDroppedFileOpens(*object, path, "mp_wide", false);
    EXPECT_THROW(TMapInfo{ServingComponent().FirstSelectedPath()}, EFOpenError);
}

// A path of more than 259 characters is kept whole and opens.
TEST_F(Selection, LongPathOpens) {
    std::wstring deep = folder_;
    while (deep.size() < 300) deep += L"\\a-folder-with-a-rather-long-name";
    test::MakeFolders(deep);
    const auto path = Archive(deep.substr(folder_.size() + 1) + L"\\deep.iwd", "mp_deep");
    ASSERT_GT(path.size(), 300u);
    const auto object = NewObject();
    ExpectDroppedFileOpens(*object, path, "mp_deep", true);
}

// --- Pages -------------------------------------------------------------------

struct Collected {
    std::vector<HPROPSHEETPAGE> pages;
    bool accept = true;
};

BOOL CALLBACK Collect(HPROPSHEETPAGE page, LPARAM param) {
    auto& collected = *reinterpret_cast<Collected*>(param);
    if (!collected.accept) return FALSE;
    collected.pages.push_back(page);
    return TRUE;
}

Ref<IShellPropSheetExt> SheetExtOf(const Ref<IShellExtInit>& object) {
    IShellPropSheetExt* ext = nullptr;
    EXPECT_EQ(object->QueryInterface(IID_IShellPropSheetExt, reinterpret_cast<void**>(&ext)), S_OK);
    return Ref<IShellPropSheetExt>(ext);
}

TEST_F(Selection, PageHoldsTheObjectUntilTheSheetReleasesIt) {
    const auto path = Archive(L"paged.pk3", "mp_paged");
    Collected collected;
    {
        const auto object = NewObject();
        const Ref<IDataObject> data(SelectionData::DropList({path}));
        ASSERT_EQ(object->Initialize(nullptr, data.get(), nullptr), S_OK);
        EXPECT_EQ(SheetExtOf(object)->AddPages(&Collect, reinterpret_cast<LPARAM>(&collected)),
                  S_OK);
    }
    ASSERT_EQ(collected.pages.size(), 1u);
    EXPECT_FALSE(win::com::CanUnloadNow());

    PROPSHEETHEADERW header{};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_MODELESS | PSH_NOAPPLYNOW;
    header.pszCaption = L"Properties";
    header.nPages = 1;
    header.phpage = collected.pages.data();
    const HWND sheet = reinterpret_cast<HWND>(::PropertySheetW(&header));
    ASSERT_NE(sheet, nullptr);
    const HWND tabs = reinterpret_cast<HWND>(::SendMessageW(sheet, PSM_GETTABCONTROL, 0, 0));
    wchar_t caption[64] = {};
    TCITEMW tab{};
    tab.mask = TCIF_TEXT | TCIF_IMAGE;
    tab.pszText = caption;
    tab.cchTextMax = 64;
    ASSERT_TRUE(::SendMessageW(tabs, TCM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tab)));
    EXPECT_EQ(std::wstring(caption), L"MapInfo");
    EXPECT_EQ(tab.iImage, -1);
    EXPECT_FALSE(win::com::CanUnloadNow());

    ::DestroyWindow(sheet);
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
    EXPECT_TRUE(win::com::CanUnloadNow());
}

TEST_F(Selection, NeverShownPageDropsItsReferenceWhenReleased) {
    Collected collected;
    {
        const auto object = NewObject();
        const Ref<IDataObject> data(SelectionData::DropList({Archive(L"unseen.pk3", "mp_x")}));
        ASSERT_EQ(object->Initialize(nullptr, data.get(), nullptr), S_OK);
        ASSERT_EQ(SheetExtOf(object)->AddPages(&Collect, reinterpret_cast<LPARAM>(&collected)),
                  S_OK);
    }
    EXPECT_FALSE(win::com::CanUnloadNow());
    ::DestroyPropertySheetPage(collected.pages.at(0));
    EXPECT_TRUE(win::com::CanUnloadNow());
}

TEST_F(Selection, RefusedPageFailsAndDropsItsReference) {
    Collected collected;
    collected.accept = false;
    {
        const auto object = NewObject();
        const Ref<IDataObject> data(SelectionData::DropList({Archive(L"refused.pk3", "mp_x")}));
        ASSERT_EQ(object->Initialize(nullptr, data.get(), nullptr), S_OK);
        EXPECT_EQ(SheetExtOf(object)->AddPages(&Collect, reinterpret_cast<LPARAM>(&collected)),
                  E_FAIL);
    }
    EXPECT_TRUE(win::com::CanUnloadNow());
}

TEST(Persist, GivesTheClassId) {
    const auto object = NewObject();
    IPersist* persist = nullptr;
    ASSERT_EQ(object->QueryInterface(IID_IPersist, reinterpret_cast<void**>(&persist)), S_OK);
    const Ref<IPersist> held(persist);
    CLSID clsid{};
    EXPECT_EQ(persist->GetClassID(&clsid), S_OK);
    EXPECT_TRUE(::IsEqualCLSID(clsid, kClsid));
}

TEST(PropertySheetLines, FollowTheSplittingRule) {
    const auto line = ParsePropertySheetLine("TSxShellPropSheetForm1[0]=MapInfo,0");
    EXPECT_EQ(line.className, "TSxShellPropSheetForm1");
    EXPECT_EQ(line.caption, "MapInfo");
    EXPECT_EQ(line.icon, 0);
    const auto bare = ParsePropertySheetLine("Page=Caption");
    EXPECT_EQ(bare.className, "Page");
    EXPECT_EQ(bare.caption, "Caption");
    EXPECT_EQ(bare.icon, -1);
    EXPECT_EQ(ParsePropertySheetLine("P=C,x").icon, -1);
    // Split at the first "=", even inside the brackets.
    EXPECT_EQ(ParsePropertySheetLine("P[a=b]=C,1").className, "P");
    EXPECT_EQ(ParsePropertySheetLine("P[a=b]=C,1").caption, "b]=C");
    EXPECT_NE(win::FindPageClass("tsxshellpropsheetform1"), nullptr);
    EXPECT_EQ(win::FindPageClass("TSxShellPropSheetForm2"), nullptr);
}

// An object that cannot be made: E_UNEXPECTED, and nothing shown; the shell
// asks for objects where no user is there to answer a box.
TEST(CreateInstance, FailureAnswersQuietly) {
    win::com::FactoryInfo info{kClsid, L"NoSuchSheet", L"", L"Apartment"};
    win::com::ClassFactory<HandlerObjectMaker> factory(std::move(info));
    BoxWatcher watcher;
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory.CreateInstance(nullptr, IID_IShellExtInit, &object), E_UNEXPECTED);
    EXPECT_TRUE(watcher.Stop().empty());
    EXPECT_EQ(object, nullptr);
    EXPECT_TRUE(win::com::CanUnloadNow());
}

// Out of memory at any allocation while an object is made: E_OUTOFMEMORY,
// nothing shown, nothing left alive; each class, on a thread of its own, so
// that its module instance is made within the call too.
TEST(CreateInstance, OutOfMemoryAnswersOutOfMemory) {
    for (const CLSID& clsid : ServedClasses()) {
        wchar_t name[40] = {};
        ::StringFromGUID2(clsid, name, 40);
        SCOPED_TRACE(win::AnsiFromWide(name));
        IClassFactory* factory = nullptr;
        ASSERT_EQ(
            win::com::GetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
            S_OK);
        const Ref<IClassFactory> held(factory);
        BoxWatcher watcher;
        OnNewThread([&] {
            ::CoInitialize(nullptr);
            HRESULT result = S_OK;
            void* object = nullptr;
            const long allocations = EachAllocationFailing(
                [&] {
                    object = reinterpret_cast<void*>(1);
                    result = factory->CreateInstance(nullptr, IID_IUnknown, &object);
                    if (SUCCEEDED(result)) static_cast<IUnknown*>(object)->Release();
                },
                [&](long number) {
                    EXPECT_EQ(result, E_OUTOFMEMORY) << "allocation " << number;
                    EXPECT_EQ(object, nullptr) << "allocation " << number;
                });
            EXPECT_GT(allocations, 0);
            EXPECT_EQ(result, S_OK);
            ::CoUninitialize();
        });
        EXPECT_TRUE(watcher.Stop().empty());
    }
    EXPECT_TRUE(win::com::CanUnloadNow());
}

// A glance told of its file while memory runs out: E_OUTOFMEMORY at any
// allocation, as every entry point answers it, and the file taken once
// memory is there again.
TEST(Glances, LoadOutOfMemoryAnswersOutOfMemory) {
    for (const std::wstring_view text : {shell::kThumbnailClsid, shell::kInfoTipClsid}) {
        SCOPED_TRACE(win::AnsiFromWide(std::wstring(text)));
        CLSID clsid{};
        ASSERT_EQ(::CLSIDFromString(std::wstring(text).c_str(), &clsid), S_OK);
        const Ref<IPersistFile> file = NewObjectOf<IPersistFile>(clsid, IID_IPersistFile);
        ASSERT_TRUE(file);
        HRESULT result = S_OK;
        const long allocations = EachAllocationFailing(
            [&] { result = file->Load(L"C:\\maps\\mp_test.pk3", STGM_READ); },
            [&](long number) { EXPECT_EQ(result, E_OUTOFMEMORY) << "allocation " << number; });
        EXPECT_GT(allocations, 0);
        EXPECT_EQ(result, S_OK);
    }
    EXPECT_TRUE(win::com::CanUnloadNow());
}

// --- Registration -------------------------------------------------------------

// A library whose classes were never made (its start failed) has registered
// nothing, and must not say that it has.
TEST(Registration, WithoutAClassToRegisterFails) {
    win::com::FreeClassFactories();
    struct Reload {
        ~Reload() { LoadModule(); }
    } reload;
    BoxWatcher watcher;
    EXPECT_EQ(RegisterServer(), SELFREG_E_CLASS);
    EXPECT_TRUE(watcher.Stop().empty());
    EXPECT_FALSE(win::com::RegistryKey::Open(HKEY_CLASSES_ROOT, test::kClsidKey));
}

// Registration tells the handler's factories from the glances' by what each
// was made as, not by making a module instance to look: a registration that
// fails at its first write leaves the thread without one.
TEST(Registration, MakesNoModuleInstanceToTellTheFactoriesApart) {
    const std::size_t before = win::com::ModuleInstanceCount();
    OnNewThread([] {
        const RefusingRegistry refusing(L"CLSID");
        EXPECT_EQ(RegisterServer(refusing), E_FAIL);
    });
    EXPECT_EQ(win::com::ModuleInstanceCount(), before);
}

// The library's start runs out of memory at any of its allocations: it
// leaves no factory and no module instance behind, so that a later start
// begins afresh, and shows nothing.
TEST(Start, OutOfMemoryLeavesNothingBehind) {
    win::com::FreeClassFactories();
    const std::size_t instances = win::com::ModuleInstanceCount();
    BoxWatcher watcher;
    bool threw = false;
    const long allocations = EachAllocationFailing(
        [&] {
            threw = false;
            try {
                LoadModule();
            } catch (const std::bad_alloc&) {
                threw = true;
            }
        },
        [&](long number) {
            EXPECT_TRUE(threw) << "allocation " << number;
            EXPECT_TRUE(win::com::ClassFactories().empty()) << "allocation " << number;
            EXPECT_EQ(win::com::ModuleInstanceCount(), instances) << "allocation " << number;
            win::com::FreeClassFactories();
        });
    EXPECT_GT(allocations, 0);
    EXPECT_TRUE(watcher.Stop().empty());
    EXPECT_EQ(win::com::ClassFactories().size(), 6u);
}

// --- A refused registry write ---------------------------------------------------

// Registration under a registry that refuses some keys: E_FAIL at the first
// refused row, nothing shown, and what was written before the failure stays.
// The file classes are bound through the same registry as the rest.
TEST(RefusedRegistry, RegistrationFailsQuietlyAndKeepsWhatWasWritten) {
    struct Case {
        const wchar_t* refused;  // the text of the keys refused
        bool comClassWritten;    // the COM class keys come before the refused ones
        int classesBound;        // the file classes bound before the refused keys
    };
    const Case cases[] = {
        // Without the right to write the COM class keys nothing is written.
        {L"CLSID", false, 0},
        // A failure under the file classes ends the call too: at the first
        // class, or at the second with the first bound.
        {L"COD2MapFile", true, 0},
        {L"CODMapFile", true, 1},
        {L"shellex", true, 1},
        // So does one at the property store's or the preview's rows, written
        // after the handler's.
        {L"PropertyHandlers", true, 2},
        {L"PreviewHandlers", true, 2},
    };
    const std::wstring clsidKey = test::kClsidKey;
    for (const Case& c : cases) {
        SCOPED_TRACE("refused: " + win::AnsiFromWide(c.refused));
        RemoveFileClasses();
        const RefusingRegistry refusing(c.refused);
        BoxWatcher watcher;
        EXPECT_EQ(RegisterServer(refusing), E_FAIL);
        EXPECT_TRUE(watcher.Stop().empty());
        const auto server =
            win::com::RegistryKey::Open(HKEY_CLASSES_ROOT, clsidKey + L"\\InprocServer32");
        EXPECT_EQ(static_cast<bool>(server), c.comClassWritten);
        EXPECT_EQ(static_cast<bool>(
                      win::com::RegistryKey::Open(HKEY_CLASSES_ROOT, L"COD2MapFile\\DefaultIcon")),
                  c.classesBound >= 1);
        EXPECT_EQ(static_cast<bool>(
                      win::com::RegistryKey::Open(HKEY_CLASSES_ROOT, L"CODMapFile\\DefaultIcon")),
                  c.classesBound == 2);
        if (c.comClassWritten) {
            EXPECT_EQ(server.ReadString(L"ThreadingModel", 255),
                      std::optional<std::wstring>(L"Apartment"));
            EXPECT_EQ(static_cast<bool>(win::com::RegistryKey::Open(
                          HKEY_CLASSES_ROOT, L"CODMapFile\\shellex\\PropertySheetHandlers")),
                      c.classesBound == 2);
            EXPECT_EQ(UnregisterServer(), S_OK);
        }
        EXPECT_FALSE(win::com::RegistryKey::Open(HKEY_CLASSES_ROOT, clsidKey));
        EXPECT_FALSE(win::com::RegistryKey::Open(HKEY_LOCAL_MACHINE,
                                                 L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Pr"
                                                 L"opertySystem\\PropertyHandlers\\.PK3"));
    }
    RemoveFileClasses();
}

}  // namespace
}  // namespace zmi::module

int main(int argc, char** argv) {
    ::OleInitialize(nullptr);
    INITCOMMONCONTROLSEX classes{sizeof classes, ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&classes);
    // What the library does when it starts.
    zmi::module::LoadModule();
    zmi::page::RegisterPageClasses();
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    zmi::module::UnloadModule();
    ::OleUninitialize();
    return result;
}
