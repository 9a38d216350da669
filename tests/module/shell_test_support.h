// What the module's tests play of the shell: the class they ask for and
// references that release themselves, a data object that hands over a
// selection, a watcher that answers the message boxes a test expects, and
// files with names that only the wide API can spell.
#pragma once

#include <windows.h>

#include <objidl.h>
#include <shlobj.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zmi::test {

// The class of both property sheet handlers.
inline const CLSID kClsid = {
    0x66040C3B, 0xCD8F, 0x4FA9, {0xBA, 0x05, 0xEB, 0xEB, 0x33, 0x1A, 0xC5, 0x30}};
// Its key under HKEY_CLASSES_ROOT.
inline constexpr const wchar_t* kClsidKey = L"CLSID\\{66040C3B-CD8F-4FA9-BA05-EBEB331AC530}";

// A reference the test holds on a COM object, given back when it goes.
template <typename T>
struct Released {
    void operator()(T* p) const { p->Release(); }
};
template <typename T>
using Ref = std::unique_ptr<T, Released<T>>;

// A selection as the shell's data object hands it over: as a "Shell IDList
// Array", as a file drop list, or as neither.
class SelectionData final : public IDataObject {
public:
    static SelectionData* DropList(const std::vector<std::wstring>& paths);
    // Paths of files in one folder; an empty list gives an array without items
    // for the folder given.
    static SelectionData* IdListArray(const std::wstring& folder,
                                      const std::vector<std::wstring>& paths);
    static SelectionData* Nothing();

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override;
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
        if (out) out->ptd = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }

private:
    SelectionData(CLIPFORMAT format, std::string bytes)
        : format_(format), bytes_(std::move(bytes)) {}
    ~SelectionData() = default;
    CLIPFORMAT format_;
    std::string bytes_;
    LONG references_ = 1;
};

// Answers with OK every message box of this process that appears while it
// runs, and keeps what each said.
class BoxWatcher {
public:
    struct Box {
        std::string caption;
        std::string text;
        LONG_PTR style;
    };
    BoxWatcher();
    ~BoxWatcher();
    BoxWatcher(const BoxWatcher&) = delete;
    BoxWatcher& operator=(const BoxWatcher&) = delete;
    // Stops watching and gives what was seen.
    std::vector<Box> Stop();

private:
    static DWORD WINAPI Run(void* self);
    std::vector<Box> boxes_;
    HANDLE stop_;
    HANDLE thread_;
};

// The top-level dialog of this process with a tab control: a property sheet.
HWND FindPropertySheet();

// Removes the extensions and file classes that the module's creation handler
// binds, with everything below them.
void RemoveFileClasses();

// A ZIP archive with one map description, written to a path of any kind.
void WriteArchive(const std::wstring& path, const std::string& mapName);
// A folder made with every folder above it, under a path of any length.
void MakeFolders(const std::wstring& path);
std::wstring LongForm(const std::wstring& path);
std::wstring TempFolder();

}  // namespace zmi::test
