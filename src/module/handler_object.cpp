#include "module/handler_object.h"

#include "mapinfo/strings.h"
#include "module/module_server.h"
#include "module/prop_sheet_ext.h"
#include "win/activation_context.h"
#include "win/com/com_object.h"
#include "win/com/com_ptr.h"
#include "win/com/guard.h"
#include "win/com/interfaces.h"
#include "win/handles.h"
#include "win/page_dialog.h"
#include "win/page_host.h"
#include "win/resources.h"
#include "win/text.h"

#include <commctrl.h>
#include <prsht.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace zmi::module {
namespace {

// A medium that the data object handed over, released again.
class Medium {
public:
    Medium() = default;
    ~Medium() {
        if (medium_.tymed != TYMED_NULL) ::ReleaseStgMedium(&medium_);
    }
    Medium(const Medium&) = delete;
    Medium& operator=(const Medium&) = delete;
    STGMEDIUM* get() { return &medium_; }
    HGLOBAL global() const { return medium_.hGlobal; }

private:
    STGMEDIUM medium_{TYMED_NULL, {}, nullptr};
};

// Global memory locked for the scope.
class GlobalView {
public:
    explicit GlobalView(HGLOBAL memory)
        : memory_(memory),
          data_(memory ? ::GlobalLock(memory) : nullptr),
          size_(data_ ? ::GlobalSize(memory) : 0) {}
    ~GlobalView() {
        if (data_) ::GlobalUnlock(memory_);
    }
    GlobalView(const GlobalView&) = delete;
    GlobalView& operator=(const GlobalView&) = delete;
    const BYTE* data() const { return static_cast<const BYTE*>(data_); }
    std::size_t size() const { return size_; }

private:
    HGLOBAL memory_;
    void* data_;
    std::size_t size_;
};

// The bytes of an item id list up to (not including) its terminating zero,
// or nothing when it runs past the end of the memory.
std::size_t IdListBytes(const BYTE* list, std::size_t room) {
    std::size_t at = 0;
    for (;;) {
        if (at + sizeof(USHORT) > room) throw std::runtime_error("Damaged item id list");
        USHORT cb = 0;
        std::memcpy(&cb, list + at, sizeof cb);
        if (cb == 0) return at;
        at += cb;
    }
}

// The file system path of an absolute id list; empty for items that have none.
std::wstring PathOfIdList(const std::vector<BYTE>& list) {
    const auto pidl = reinterpret_cast<PCIDLIST_ABSOLUTE>(list.data());
    // Windows Vista and later give paths of any length.
    using PathExFn = BOOL(WINAPI*)(PCIDLIST_ABSOLUTE, PWSTR, DWORD, int);
    if (const auto pathEx = win::SystemFunction<PathExFn>(::GetModuleHandleW(L"shell32.dll"),
                                                          "SHGetPathFromIDListEx")) {
        for (DWORD size = MAX_PATH;; size *= 2) {
            std::wstring path(size, L'\0');
            if (pathEx(pidl, path.data(), size, 0)) {
                path.resize(path.find(L'\0'));
                return path;
            }
            if (size >= 32768) return {};
        }
    }
    wchar_t path[MAX_PATH] = {};
    return ::SHGetPathFromIDListW(pidl, path) ? std::wstring(path) : std::wstring();
}

// What a page added to the sheet needs of its handler: the request that the
// page host reads from the page's lParam, and the reference on its handler
// that the page holds until the sheet releases it.
struct HostedPage : win::PageRequest {
    win::com::ComPtr<IShellPropSheetExt> handler;
    std::wstring title;
};

class PropSheetHandlerObject final : public win::com::RefCounted,
                                     public IShellExtInit,
                                     public IShellPropSheetExt,
                                     public IPersist {
public:
    PropSheetHandlerObject(TSxShellPropSheetExt& component, const CLSID& clsid, IUnknown* outer)
        : component_(component), clsid_(clsid), controlling_(outer ? outer : &inner_) {
        component_.Serving = true;
    }
    ~PropSheetHandlerObject() override { component_.Serving = false; }

    IUnknown* Inner() { return &inner_; }

    // IUnknown, answered by the controlling object (the outer one when aggregated).
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        return controlling_->QueryInterface(riid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return controlling_->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return controlling_->Release(); }

    // IShellExtInit. The shell is told E_FAIL for any error, out of memory too,
    // here and in AddPages: it adds no page either way.
    HRESULT STDMETHODCALLTYPE Initialize(PCIDLIST_ABSOLUTE folder, IDataObject* data,
                                         HKEY) override {
        return win::com::Guarded([&] { return ReadSelection(folder, data); },
                                 {.outOfMemory = E_FAIL});
    }

    // IShellPropSheetExt
    HRESULT STDMETHODCALLTYPE AddPages(LPFNSVADDPROPSHEETPAGE add, LPARAM parameter) override {
        return win::com::Guarded(
            [&] {
                for (const std::string_view line : component_.Settings.propertySheets)
                    if (!AddPage(ParsePropertySheetLine(line), add, parameter)) return E_FAIL;
                // No further pages come from page components.
                return S_OK;
            },
            {.outOfMemory = E_FAIL});
    }
    HRESULT STDMETHODCALLTYPE ReplacePage(EXPPS, LPFNSVADDPROPSHEETPAGE, LPARAM) override {
        return E_NOTIMPL;
    }

    // IPersist
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override {
        if (!clsid) return E_POINTER;
        *clsid = clsid_;
        return S_OK;
    }

private:
    // The object's own IUnknown, which an outer object holds when it aggregates this one.
    struct InnerUnknown final : IUnknown {
        explicit InnerUnknown(PropSheetHandlerObject& self) : self_(self) {}
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
            return self_.Find(riid, object);
        }
        ULONG STDMETHODCALLTYPE AddRef() override { return self_.AddReference(); }
        ULONG STDMETHODCALLTYPE Release() override { return self_.DropReference(); }
        PropSheetHandlerObject& self_;
    };

    HRESULT Find(REFIID riid, void** object) {
        if (object && ::IsEqualIID(riid, IID_IUnknown)) {
            *object = &inner_;
            inner_.AddRef();
            return S_OK;
        }
        static const QITAB kInterfaces[] = {
            QITABENT(PropSheetHandlerObject, IShellExtInit),
            QITABENT(PropSheetHandlerObject, IShellPropSheetExt),
            QITABENT(PropSheetHandlerObject, IPersist),
            {},
        };
        return win::com::FindInterface(this, kInterfaces, riid, object);
    }

    HRESULT ReadSelection(PCIDLIST_ABSOLUTE folder, IDataObject* data) {
        if (folder) {
            std::vector<BYTE> copy(reinterpret_cast<const BYTE*>(folder),
                                   reinterpret_cast<const BYTE*>(folder) +
                                       IdListBytes(reinterpret_cast<const BYTE*>(folder), 65536));
            copy.resize(copy.size() + sizeof(USHORT), 0);
            component_.FolderPath = PathOfIdList(copy);
        }
        if (!data) return E_INVALIDARG;

        FORMATETC idList{static_cast<CLIPFORMAT>(::RegisterClipboardFormatW(L"Shell IDList Array")),
                         nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        {
            Medium medium;
            const HRESULT result = data->GetData(&idList, medium.get());
            if (SUCCEEDED(result)) {
                component_.SelectedPaths = PathsOfIdListArray(medium.global());
                return result;
            }
        }
        FORMATETC drop{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        Medium medium;
        const HRESULT result = data->GetData(&drop, medium.get());
        if (FAILED(result)) return result;
        component_.SelectedPaths.clear();
        const auto hdrop = static_cast<HDROP>(medium.global());
        const UINT count = ::DragQueryFileW(hdrop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < count; ++i) {
            // Each name at its full length: a fixed buffer would cut long ones.
            const UINT length = ::DragQueryFileW(hdrop, i, nullptr, 0);
            // The list ends at an empty name; some systems count that one too.
            if (length == 0) break;
            std::wstring name(length + 1, L'\0');
            const UINT got = ::DragQueryFileW(hdrop, i, name.data(), length + 1);
            name.resize(got);
            component_.SelectedPaths.push_back(std::move(name));
        }
        return component_.SelectedPaths.empty() ? E_FAIL : S_OK;
    }

    // Each item's path, its id list joined to the array's parent.
    static std::vector<std::wstring> PathsOfIdListArray(HGLOBAL memory) {
        const GlobalView view(memory);
        if (!view.data() || view.size() < sizeof(UINT)) throw std::runtime_error("No selection");
        UINT count = 0;
        std::memcpy(&count, view.data(), sizeof count);
        if ((static_cast<std::size_t>(count) + 2) * sizeof(UINT) > view.size())
            throw std::runtime_error("Damaged selection");
        const auto offset = [&](UINT i) {
            UINT at = 0;
            std::memcpy(&at, view.data() + sizeof(UINT) * (i + 1), sizeof at);
            if (at >= view.size()) throw std::runtime_error("Damaged selection");
            return at;
        };
        const BYTE* parent = view.data() + offset(0);
        const std::size_t parentBytes = IdListBytes(parent, view.size() - offset(0));
        std::vector<std::wstring> paths;
        for (UINT i = 1; i <= count; ++i) {
            const BYTE* item = view.data() + offset(i);
            const std::size_t itemBytes = IdListBytes(item, view.size() - offset(i));
            std::vector<BYTE> joined(parent, parent + parentBytes);
            joined.insert(joined.end(), item, item + itemBytes);
            joined.resize(joined.size() + sizeof(USHORT), 0);
            paths.push_back(PathOfIdList(joined));
        }
        return paths;
    }

    bool AddPage(const PropertySheetLine& line, LPFNSVADDPROPSHEETPAGE add, LPARAM parameter) {
        const win::PageFactory create = win::FindPageClass(line.className);
        if (!create) return false;
        auto hosted = std::make_unique<HostedPage>();
        hosted->create = create;
        hosted->owner = &component_;
        // The page's title as designed is a text of our table: the user reads
        // it in the table's language.
        hosted->title = line.caption == strings::SPageTitle
                            ? win::LoadText(win::ThisModule(), strings::SPageTitleId, line.caption)
                            : win::WideFromAnsi(line.caption);
        // The tab would get an icon only from an image list; the module has none.

        PROPSHEETPAGEW page{};
        page.dwSize = sizeof page;
        page.dwFlags = PSP_USETITLE | PSP_USECALLBACK;
        page.hInstance = win::ThisModule();
        page.pszTemplate = MAKEINTRESOURCEW(win::kPageDialog);
        page.pszTitle = hosted->title.c_str();
        page.pfnDlgProc = &win::PageDialogProc;
        page.lParam = reinterpret_cast<LPARAM>(static_cast<win::PageRequest*>(hosted.get()));
        page.pfnCallback = &PageCallback;

        // The page's reference, dropped when the sheet releases the page.
        hosted->handler = win::com::ComPtr<IShellPropSheetExt>(this);
        const HPROPSHEETPAGE handle = ::CreatePropertySheetPageW(&page);
        if (!handle) return false;
        pages_.push_back(std::move(hosted));
        if (!add(handle, parameter)) {
            // Destroying the page runs its release callback, which drops the
            // page's reference.
            ::DestroyPropertySheetPage(handle);
            return false;
        }
        return true;
    }

    // The sheet releases each page once, whether or not it was ever shown:
    // after its dialog is destroyed, or when the sheet closes without
    // showing it. Either way the reference the page held goes now.
    static UINT CALLBACK PageCallback(HWND, UINT message, LPPROPSHEETPAGEW page) {
        if (message == PSPCB_RELEASE && page) {
            auto* hosted =
                static_cast<HostedPage*>(reinterpret_cast<win::PageRequest*>(page->lParam));
            hosted->handler.Reset();
        }
        return 1;
    }

    TSxShellPropSheetExt& component_;
    CLSID clsid_;
    InnerUnknown inner_{*this};
    IUnknown* controlling_;
    std::vector<std::unique_ptr<HostedPage>> pages_;
};

}  // namespace

HRESULT HandlerObjectMaker::Make(const win::com::FactoryInfo& info, IUnknown* outer, REFIID riid,
                                 void** object) {
    TSxShellPropSheetExt& component = HandlerForNewObject(info.className);
    auto made = std::make_unique<PropSheetHandlerObject>(component, info.clsid, outer);
    // From here the object's reference count owns it; this is the creator's reference.
    const auto creator = win::com::ComPtr<IUnknown>::Attach(made.release()->Inner());
    return creator->QueryInterface(riid, object);
}

}  // namespace zmi::module
