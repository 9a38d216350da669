/*
 * Supplies what tests of a shell extension need around it: a data object describing selected
 * files, a thread that answers message boxes, and archives and folders on disk. A SelectionData is
 * filled once with the bytes of a single format, and GetData hands out copies of them.
 * BoxWatcher's thread polls for dialogs from construction until Stop, and its list is read only
 * after that thread has ended. Message boxes and property sheets are found by the same window
 * search, told apart by a tab control.
 */
#include "shell_test_support.h"

#include "zip_writer.h"

#include <shlwapi.h>

#include <cstring>
#include <stdexcept>

namespace zmi::test {
namespace {

HGLOBAL GlobalCopy(const std::string& bytes) {
    const HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (!memory) return nullptr;
    std::memcpy(::GlobalLock(memory), bytes.data(), bytes.size());
    ::GlobalUnlock(memory);
    return memory;
}

std::string Bytes(const void* data, std::size_t size) {
    return std::string(static_cast<const char*>(data), size);
}

// Each item starts with its own size in two bytes, and a size of zero ends the list. The result
// includes that terminator: items of 20 and 30 bytes give 52. The sizes are copied out because
// items need not be aligned.
UINT IdListSize(PCUIDLIST_RELATIVE list) {
    UINT size = 0;
    for (auto* at = reinterpret_cast<const BYTE*>(list);;) {
        USHORT cb = 0;
        std::memcpy(&cb, at + size, sizeof cb);
        if (cb == 0) return size + sizeof(USHORT);
        size += cb;
    }
}

PIDLIST_ABSOLUTE Parse(const std::wstring& path) {
    PIDLIST_ABSOLUTE list = nullptr;
    if (FAILED(::SHParseDisplayName(path.c_str(), nullptr, &list, 0, nullptr)))
        throw std::runtime_error("SHParseDisplayName failed");
    return list;
}

// The prefix lifts the MAX_PATH limit of 260, which counts the terminating null: 259 characters
// still go unprefixed, 260 do not. Windows takes a prefixed path literally, so it must be absolute
// and use backslashes.
std::wstring ExtendedForm(const std::wstring& path) {
    return path.size() < MAX_PATH ? path : L"\\\\?\\" + path;
}

}  // namespace

SelectionData* SelectionData::DropList(const std::vector<std::wstring>& paths) {
    DROPFILES header{};
    // The offset of the paths from the start of the block: they follow the header directly.
    header.pFiles = sizeof header;
    header.fWide = TRUE;
    std::string bytes = Bytes(&header, sizeof header);
    for (const std::wstring& path : paths) bytes += Bytes(path.c_str(), (path.size() + 1) * 2);
    bytes += Bytes(L"", 2);
    return new SelectionData(CF_HDROP, bytes);
}

SelectionData* SelectionData::IdListArray(const std::wstring& folder,
                                          const std::vector<std::wstring>& paths) {
    const PIDLIST_ABSOLUTE parent = Parse(folder);
    std::vector<std::string> items;
    for (const std::wstring& path : paths) {
        const PIDLIST_ABSOLUTE full = Parse(path);
        // Points into the full list, so its bytes must be copied before that list is freed.
        const PCUITEMID_CHILD last = ::ILFindLastID(full);
        items.push_back(Bytes(last, IdListSize(last)));
        ::CoTaskMemFree(full);
    }
    const std::string parentBytes = Bytes(parent, IdListSize(parent));
    ::CoTaskMemFree(parent);

    std::vector<UINT> header{static_cast<UINT>(items.size())};
    // Before the lists come the count, the folder's offset and one offset per item, so n + 2
    // numbers. With two items the folder starts at 16; if it takes 52 bytes, the first item starts
    // at 68.
    UINT at = static_cast<UINT>(sizeof(UINT) * (items.size() + 2));
    header.push_back(at);
    at += static_cast<UINT>(parentBytes.size());
    for (const std::string& item : items) {
        header.push_back(at);
        at += static_cast<UINT>(item.size());
    }
    std::string bytes = Bytes(header.data(), header.size() * sizeof(UINT)) + parentBytes;
    for (const std::string& item : items) bytes += item;
    return new SelectionData(
        static_cast<CLIPFORMAT>(::RegisterClipboardFormatW(L"Shell IDList Array")), bytes);
}

SelectionData* SelectionData::Nothing() {
    return new SelectionData(0, {});
}

HRESULT STDMETHODCALLTYPE SelectionData::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    if (::IsEqualIID(riid, IID_IUnknown) || ::IsEqualIID(riid, IID_IDataObject)) {
        *object = static_cast<IDataObject*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE SelectionData::AddRef() {
    return static_cast<ULONG>(::InterlockedIncrement(&references_));
}

ULONG STDMETHODCALLTYPE SelectionData::Release() {
    // The count is kept in a local because the object may be gone by the return.
    const LONG left = ::InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
}

HRESULT STDMETHODCALLTYPE SelectionData::QueryGetData(FORMATETC* format) {
    if (!format) return E_INVALIDARG;
    if (format_ == 0 || format->cfFormat != format_) return DV_E_FORMATETC;
    if (!(format->tymed & TYMED_HGLOBAL)) return DV_E_TYMED;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE SelectionData::GetData(FORMATETC* format, STGMEDIUM* medium) {
    if (!medium) return E_INVALIDARG;
    const HRESULT ok = QueryGetData(format);
    if (FAILED(ok)) return ok;
    medium->tymed = TYMED_HGLOBAL;
    // Each caller gets a block of its own; with pUnkForRelease null, the receiver frees it through
    // ReleaseStgMedium.
    medium->hGlobal = GlobalCopy(bytes_);
    medium->pUnkForRelease = nullptr;
    return medium->hGlobal ? S_OK : E_OUTOFMEMORY;
}

// The event is manual-reset: once set it stays set, so both waits in Run see it and Stop can be
// called again.
BoxWatcher::BoxWatcher()
    : stop_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      thread_(::CreateThread(nullptr, 0, &Run, this, 0, nullptr)) {}

// The thread uses this object and its event, so it must have ended before the handles are closed.
// After an earlier Stop, this one returns at once.
BoxWatcher::~BoxWatcher() {
    Stop();
    ::CloseHandle(thread_);
    ::CloseHandle(stop_);
}

std::vector<BoxWatcher::Box> BoxWatcher::Stop() {
    ::SetEvent(stop_);
    ::WaitForSingleObject(thread_, INFINITE);
    return boxes_;
}

namespace {

struct Found {
    HWND box = nullptr;
    bool wantTabs = false;
};

// Answering TRUE continues the enumeration and FALSE ends it, so the first visible dialog of this
// process with the wanted kind is kept.
BOOL CALLBACK FindDialog(HWND hwnd, LPARAM param) {
    auto& found = *reinterpret_cast<Found*>(param);
    DWORD process = 0;
    ::GetWindowThreadProcessId(hwnd, &process);
    char name[64] = {};
    ::GetClassNameA(hwnd, name, sizeof name);
    if (process != ::GetCurrentProcessId() || std::strcmp(name, "#32770") != 0 ||
        !::IsWindowVisible(hwnd))
        return TRUE;
    const bool tabs = ::FindWindowExA(hwnd, nullptr, "SysTabControl32", nullptr) != nullptr;
    if (tabs != found.wantTabs) return TRUE;
    found.box = hwnd;
    return FALSE;
}

std::string TextOf(HWND hwnd) {
    char text[1024] = {};
    ::GetWindowTextA(hwnd, text, sizeof text);
    return text;
}

}  // namespace

DWORD WINAPI BoxWatcher::Run(void* self) {
    auto& watcher = *static_cast<BoxWatcher*>(self);
    while (::WaitForSingleObject(watcher.stop_, 50) == WAIT_TIMEOUT) {
        Found found;
        ::EnumWindows(&FindDialog, reinterpret_cast<LPARAM>(&found));
        if (!found.box) continue;
        Box box{TextOf(found.box), {}, ::GetWindowLongPtrA(found.box, GWL_STYLE)};
        // The message is the box's static control that holds text.
        for (HWND child = ::FindWindowExA(found.box, nullptr, "Static", nullptr); child;
             child = ::FindWindowExA(found.box, child, "Static", nullptr))
            if (const std::string text = TextOf(child); !text.empty()) box.text = text;
        watcher.boxes_.push_back(box);
        // Posted: the box's own thread handles it in its modal loop.
        ::PostMessageA(found.box, WM_COMMAND, IDOK, 0);
        // Waits for the box to go, or the next round would record it a second time; a stop request
        // ends the wait too.
        while (::IsWindow(found.box) && ::WaitForSingleObject(watcher.stop_, 20) == WAIT_TIMEOUT) {
        }
    }
    return 0;
}

// Looks once and gives null when no sheet is visible yet, so a caller expecting one has to repeat
// the call.
HWND FindPropertySheet() {
    Found found;
    found.wantTabs = true;
    ::EnumWindows(&FindDialog, reinterpret_cast<LPARAM>(&found));
    return found.box;
}

void RemoveFileClasses() {
    for (const wchar_t* key : {L"COD2MapFile", L"CODMapFile", L".IWD", L".PK3"})
        ::SHDeleteKeyW(HKEY_CLASSES_ROOT, key);
}

void WriteArchive(const std::wstring& path, const std::string& mapName) {
    makezip::ZipWriter zip;
    zip.Add({.name = "maps/mp/" + mapName + ".arena",
             .data = "{\n\tmap \"" + mapName + "\"\n\tlongname \"Long " + mapName +
                     "\"\n\tgametype \"dm tdm\"\n}\n"});
    const std::string bytes = zip.Finish();
    const HANDLE file = ::CreateFileW(ExtendedForm(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot write the archive");
    DWORD written = 0;
    ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(file);
}

// The search starts behind the drive's "C:\". For "C:\a\b" it creates "C:\a", then finds no
// further backslash and creates the whole path. A folder that already exists just makes its call
// fail, which is ignored.
void MakeFolders(const std::wstring& path) {
    for (std::size_t at = path.find(L'\\', 3);; at = path.find(L'\\', at + 1)) {
        const std::wstring part = at == std::wstring::npos ? path : path.substr(0, at);
        ::CreateDirectoryW(ExtendedForm(part).c_str(), nullptr);
        if (at == std::wstring::npos) break;
    }
}

// Expands short 8.3 names. The system can do so only for a path that exists; otherwise the path
// comes back unchanged.
std::wstring LongForm(const std::wstring& path) {
    wchar_t buffer[32768];
    const DWORD n = ::GetLongPathNameW(path.c_str(), buffer, 32768);
    return n ? std::wstring(buffer, n) : path;
}

std::wstring TempFolder() {
    wchar_t buffer[MAX_PATH + 1];
    const DWORD n = ::GetTempPathW(MAX_PATH + 1, buffer);
    std::wstring folder = LongForm(std::wstring(buffer, n));
    if (!folder.empty() && folder.back() == L'\\') folder.pop_back();
    // The process identifier keeps test programs running at the same time out of each other's
    // folder.
    folder += L"\\zmi-module-" + std::to_wstring(::GetCurrentProcessId());
    MakeFolders(folder);
    return folder;
}

}  // namespace zmi::test
