// preview_test OUT FIRST SECOND [--background RRGGBB] [--text RRGGBB] [--font HEIGHT]: hosts
// the registered library's preview handler as the preview pane's host does, in a top-level
// window of its own, and prints a JSON line for each step of what it saw. Paths may carry
// "%uXXXX" for characters that a command line under Wine would not keep.
//
//   objects    the interfaces the class answers
//   shown      FIRST through a stream: Initialize, SetSite (a frame of ours), the visuals
//              asked for, SetWindow, SetRect, DoPreview; the pane's windows, OUT\shown.png
//   relaid     a SetRect of another shape; OUT\relaid.png
//   sliver     SetRect to a rectangle from nothing to a few pixels, or beyond any screen
//              (one line each)
//   focus      SetFocus, then QueryFocus
//   selected   for each further map, the Down key as the host passes it on: offered to
//              TranslateAccelerator, then dispatched; OUT\selected-N.png
//   short      the Up key, then SetRect to low or narrow rectangles (one line each), then
//              the tall one again
//   keys       keys the list does not use, offered to TranslateAccelerator: the frame's
//   unloaded   Unload: the windows and the references on the stream gone
//   reloaded   Initialize with SECOND and DoPreview again, without another SetWindow;
//              OUT\reloaded.png
//   restyled   other colours and a larger font while the pane shows; OUT\restyled.png
//   orphaned   the host destroys the pane's window or the window it gave in SetWindow, then
//              goes on (one line each): SetRect and Unload, or SetWindow and DoPreview; the
//              calls the library made on windows that were gone, and the pane after it
//   released   Unload, SetSite(null), the last release; the frame's references and the
//              library's DllCanUnloadNow
//
// Every step says which top-level windows of this process besides the host show.
#undef _WIN32_IE
#define _WIN32_IE 0x0700  // the preview pane's visuals, as for Vista's shell

#include "probe_support.h"
#include "win/dib.h"

#include <windows.h>

#include <commctrl.h>
#include <objbase.h>
#include <ocidl.h>
#include <propsys.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <shobjidl.h>
#include <thumbcache.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace zmi::probe;

// Used for creating the handler, for the attempt at aggregation, and for finding its library in
// the registry at the end.
constexpr CLSID kPreview = {
    0x08510EE1, 0xE12D, 0x4D8F, {0x90, 0x5A, 0xDB, 0x79, 0x5D, 0x33, 0xE2, 0x62}};

// The host window's client area, and the pane's rectangles within it.
constexpr int kClientWidth = 720, kClientHeight = 560;
constexpr RECT kTall = {10, 10, 410, 550};
constexpr RECT kWide = {0, 0, 720, 300};
// From nothing to slivers, and one larger than any screen.
constexpr RECT kSlivers[] = {{5, 5, 5, 5},          {0, 0, 1, 1},       {20, 20, 23, 500},
                             {20, 20, 700, 24},     {300, 300, 10, 10}, {0, 0, 60, 60},
                             {0, 0, 100000, 100000}};
// Low and narrow panes, in which the list shows a row or two and its header
// less than its captions' width.
constexpr RECT kShort[] = {{0, 0, 400, 80}, {0, 0, 400, 88},  {0, 0, 400, 100}, {0, 0, 400, 112},
                           {0, 0, 260, 96}, {0, 0, 180, 130}, {0, 0, 120, 300}, {0, 0, 60, 300}};

// The four edges in RECT's own order, not a width and a height: kTall gives [10, 10, 410, 550].
std::string Rect(const RECT& r) {
    return "[" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " +
           std::to_string(r.right) + ", " + std::to_string(r.bottom) + "]";
}

// The frame the host gives the handler through its site: it counts its
// references and the keys offered to it, and takes every key.
class Frame final : public IPreviewHandlerFrame {
public:
    // The out pointer is cleared before the test, so a refused interface leaves null behind. Both
    // accepted IDs get the same pointer, which keeps the object's COM identity the same whichever
    // way it is asked.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (!::IsEqualIID(riid, IID_IUnknown) &&
            !::IsEqualIID(riid, __uuidof(IPreviewHandlerFrame)))
            return E_NOINTERFACE;
        AddRef();
        *object = static_cast<IPreviewHandlerFrame*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++references); }
    // Counts down without ever deleting. A count that has come back to 1 means that everything the
    // handler took has been given back.
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--references); }
    HRESULT STDMETHODCALLTYPE GetWindowContext(PREVIEWHANDLERFRAMEINFO* info) override {
        if (!info) return E_INVALIDARG;
        // An empty accelerator table: the handler learns of no keys that the frame would want.
        info->haccel = nullptr;
        info->cAccelEntries = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG* message) override {
        // Only the key code is kept. Key-down and key-up messages are stored alike, so a forwarded
        // press and its release make two entries.
        if (message) keys.push_back(static_cast<unsigned>(message->wParam));
        return S_OK;
    }

    // Its own, which it never gives up: the object lives on the stack.
    long references = 1;
    std::vector<unsigned> keys;
};

// The library's own calls of the window functions that act on a window it
// names, seen through its import table: each is counted, and noted when the
// window is no longer there, as a handle the system may have given another.
struct Watched {
    const char* name;
    void** slot = nullptr;
    void* original = nullptr;
    int calls = 0;
};
enum WatchedId { kDestroyWindow, kSetWindowLong, kSetWindowPos, kSetParent, kWatchedCount };
Watched watched[kWatchedCount] = {
    {"DestroyWindow"},
#ifdef _WIN64
    {"SetWindowLongPtrW"},
#else
    {"SetWindowLongW"},  // what SetWindowLongPtrW is in 32-bit code
#endif
    {"SetWindowPos"},
    {"SetParent"},
};
std::vector<std::string> onGoneWindows;

template <typename F>
F Original(WatchedId id) {
    return reinterpret_cast<F>(watched[id].original);
}

void Note(WatchedId id, HWND hwnd) {
    ++watched[id].calls;
    if (!::IsWindow(hwnd)) onGoneWindows.push_back(watched[id].name);
}

BOOL WINAPI WatchedDestroyWindow(HWND hwnd) {
    Note(kDestroyWindow, hwnd);
    return Original<decltype(&::DestroyWindow)>(kDestroyWindow)(hwnd);
}
LONG_PTR WINAPI WatchedSetWindowLong(HWND hwnd, int index, LONG_PTR value) {
    Note(kSetWindowLong, hwnd);
    return Original<decltype(&::SetWindowLongPtrW)>(kSetWindowLong)(hwnd, index, value);
}
BOOL WINAPI WatchedSetWindowPos(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags) {
    Note(kSetWindowPos, hwnd);
    return Original<decltype(&::SetWindowPos)>(kSetWindowPos)(hwnd, after, x, y, cx, cy, flags);
}
HWND WINAPI WatchedSetParent(HWND hwnd, HWND parent) {
    Note(kSetParent, hwnd);
    return Original<decltype(&::SetParent)>(kSetParent)(hwnd, parent);
}

// The module's import slot of user32's function, or null.
void** ImportSlot(HMODULE module, const char* function) {
    auto* const base = reinterpret_cast<BYTE*>(module);
    const auto& dos = *reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto& nt = *reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos.e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports =
        nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!imports.VirtualAddress) return nullptr;
    for (auto* library =
             reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         library->Name; ++library) {
        if (::lstrcmpiA(reinterpret_cast<const char*>(base + library->Name), "user32.dll") != 0)
            continue;
        auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + library->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + library->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* named =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(named->Name), function) == 0)
                return reinterpret_cast<void**>(&slots->u1.Function);
        }
    }
    return nullptr;
}

void Patch(void** slot, void* function) {
    DWORD old = 0;
    ::VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old);
    *slot = function;
    ::VirtualProtect(slot, sizeof *slot, old, &old);
}

// Whether every watched function was found in the library's imports.
bool Watch(HMODULE library) {
    void* const replacements[kWatchedCount] = {
        reinterpret_cast<void*>(&WatchedDestroyWindow),
        reinterpret_cast<void*>(&WatchedSetWindowLong),
        reinterpret_cast<void*>(&WatchedSetWindowPos),
        reinterpret_cast<void*>(&WatchedSetParent),
    };
    bool all = library != nullptr;
    for (int i = 0; all && i < kWatchedCount; ++i) {
        Watched& w = watched[i];
        w.slot = ImportSlot(library, w.name);
        if (!w.slot) {
            all = false;
            break;
        }
        w.original = *w.slot;
        Patch(w.slot, replacements[i]);
    }
    return all;
}

// The watched calls since the last time asked, as JSON members.
std::string Watching() {
    std::string s = "\"calls\": {";
    for (int i = 0; i < kWatchedCount; ++i) {
        s += std::string(i ? ", " : "") + "\"" + watched[i].name +
             "\": " + std::to_string(watched[i].calls);
        watched[i].calls = 0;
    }
    s += "}, \"onGoneWindows\": [";
    for (std::size_t i = 0; i < onGoneWindows.size(); ++i)
        s += std::string(i ? ", " : "") + "\"" + onGoneWindows[i] + "\"";
    onGoneWindows.clear();
    return s + "]";
}

// Messages for a while, as the host's loop would deliver them.
void Pump(DWORD milliseconds) {
    // The elapsed time is an unsigned difference, so it stays right when the tick counter wraps:
    // from 0xFFFFFFF0 to 0x10 is 0x20, or 32 ms.
    const DWORD start = ::GetTickCount();
    for (;;) {
        MSG message;
        // The queue is emptied before the clock is looked at, so even a wait of 0 ms delivers what
        // is pending. The wait below then sleeps until new input or the end of the time, and its
        // remainder cannot go below zero because the return comes first.
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        const DWORD spent = ::GetTickCount() - start;
        if (spent >= milliseconds) return;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds - spent, QS_ALLINPUT);
    }
}

std::wstring ClassOf(HWND hwnd) {
    // Zeroed, so a failed call gives an empty name.
    wchar_t name[128] = {};
    ::GetClassNameW(hwnd, name, 128);
    return name;
}

std::wstring TextOf(HWND hwnd) {
    // One character more than the reported length, for the terminator that GetWindowTextW writes.
    // The reported length may exceed the real one, so the string is then cut to what was copied:
    // for "Map" the buffer is 4 and the result 3.
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        ::GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
    return text;
}

// The message carries a pointer to a local buffer, which works because the handler is created in
// this process and its list shares the address space. Text beyond 511 characters is cut.
std::wstring Cell(HWND list, int row, int column) {
    wchar_t text[512] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 512;
    ::SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                   reinterpret_cast<LPARAM>(&item));
    return text;
}

struct Windows {
    HWND host;
    std::vector<HWND> all;
};

// TRUE keeps the enumeration going. EnumChildWindows descends into children of children as well,
// so the result is a flat list of all descendants, and Describe has to look up each one's parent.
BOOL CALLBACK Collect(HWND hwnd, LPARAM context) {
    reinterpret_cast<Windows*>(context)->all.push_back(hwnd);
    return TRUE;
}

std::vector<HWND> ChildrenOf(HWND host) {
    Windows found{host, {}};
    ::EnumChildWindows(host, &Collect, reinterpret_cast<LPARAM>(&found));
    return found.all;
}

// The first list view among all descendants, or null if there is none. The handle is good only
// while the pane's windows exist, so it has to be fetched again after an Unload.
HWND ListOf(HWND host) {
    for (const HWND hwnd : ChildrenOf(host))
        if (ClassOf(hwnd) == WC_LISTVIEWW) return hwnd;
    return nullptr;
}

// The list's header: its rectangle, each column's rectangle and the width of
// its caption in the header's font, and the tips the list's tooltip holds for it.
std::string HeaderOf(HWND list, HWND host) {
    const HWND header = reinterpret_cast<HWND>(::SendMessageW(list, LVM_GETHEADER, 0, 0));
    RECT r{};
    ::GetWindowRect(header, &r);
    ::MapWindowPoints(nullptr, host, reinterpret_cast<POINT*>(&r), 2);
    std::string s = "\"header\": " + Rect(r) + ", \"columnRects\": [";
    std::string widths;
    const int columns = static_cast<int>(::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
    const HDC dc = ::GetDC(header);
    const HGDIOBJ old =
        ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(header, WM_GETFONT, 0, 0)));
    for (int column = 0; column < columns; ++column) {
        RECT item{};
        ::SendMessageW(header, HDM_GETITEMRECT, static_cast<WPARAM>(column),
                       reinterpret_cast<LPARAM>(&item));
        ::MapWindowPoints(header, host, reinterpret_cast<POINT*>(&item), 2);
        wchar_t text[256] = {};
        HDITEMW caption{};
        caption.mask = HDI_TEXT;
        caption.pszText = text;
        caption.cchTextMax = 256;
        ::SendMessageW(header, HDM_GETITEMW, static_cast<WPARAM>(column),
                       reinterpret_cast<LPARAM>(&caption));
        SIZE extent{};
        ::GetTextExtentPoint32W(dc, text, ::lstrlenW(text), &extent);
        s += std::string(column ? ", " : "") + Rect(item);
        widths += std::string(column ? ", " : "") + std::to_string(extent.cx);
    }
    ::SelectObject(dc, old);
    ::ReleaseDC(header, dc);
    s += "], \"captionWidths\": [" + widths + "], \"tips\": [";
    const HWND tip = reinterpret_cast<HWND>(::SendMessageW(list, LVM_GETTOOLTIPS, 0, 0));
    const int tools = tip ? static_cast<int>(::SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0)) : 0;
    bool first = true;
    for (int i = 0; i < tools; ++i) {
        wchar_t text[256] = {};
        TTTOOLINFOW tool{};
        tool.cbSize = TTTOOLINFOW_V2_SIZE;
        tool.lpszText = text;
        if (!::SendMessageW(tip, TTM_ENUMTOOLSW, static_cast<WPARAM>(i),
                            reinterpret_cast<LPARAM>(&tool)) ||
            tool.hwnd != header)
            continue;
        s += std::string(first ? "" : ", ") + "{\"column\": " + std::to_string(tool.uId) +
             ", \"text\": " + Quote(text) + ", \"rect\": " + Rect(tool.rect) + "}";
        first = false;
    }
    return s + "], \"tooltip\": " + Bool(tip != nullptr);
}

// Every window under the host: class, parent (the host or the index of
// another), rectangle in the host's client area, visibility, text and font;
// a list's rows and cells too.
std::string Describe(HWND host) {
    const std::vector<HWND> all = ChildrenOf(host);
    std::string s = "[";
    for (std::size_t i = 0; i < all.size(); ++i) {
        const HWND hwnd = all[i];
        RECT r{};
        ::GetWindowRect(hwnd, &r);
        ::MapWindowPoints(nullptr, host, reinterpret_cast<POINT*>(&r), 2);
        const HWND parent = ::GetParent(hwnd);
        std::string parentName = "\"host\"";
        for (std::size_t j = 0; j < all.size(); ++j)
            if (all[j] == parent) parentName = std::to_string(j);
        const LONG style = ::GetWindowLongW(hwnd, GWL_STYLE);
        const std::wstring windowClass = ClassOf(hwnd);
        s += std::string(i ? ", " : "") + "{\"class\": " + Quote(windowClass) +
             ", \"parent\": " + parentName + ", \"rect\": " + Rect(r) +
             ", \"visible\": " + Bool(::IsWindowVisible(hwnd)) +
             ", \"text\": " + Quote(TextOf(hwnd));
        if (windowClass == L"Static")
            s += ", \"ownerDraw\": " + Bool((style & SS_TYPEMASK) == SS_OWNERDRAW);
        if (const auto font = reinterpret_cast<HFONT>(::SendMessageW(hwnd, WM_GETFONT, 0, 0))) {
            LOGFONTW face{};
            ::GetObjectW(font, sizeof face, &face);
            s += ", \"fontHeight\": " + std::to_string(face.lfHeight);
        }
        if (windowClass == WC_LISTVIEWW) {
            const int rows = static_cast<int>(::SendMessageW(hwnd, LVM_GETITEMCOUNT, 0, 0));
            s += ", \"rows\": " + std::to_string(rows) + ", \"selected\": " +
                 std::to_string(::SendMessageW(hwnd, LVM_GETNEXTITEM, static_cast<WPARAM>(-1),
                                               LVNI_SELECTED)) +
                 ", \"cells\": [";
            for (int row = 0; row < rows; ++row)
                s += std::string(row ? ", " : "") + "[" + Quote(Cell(hwnd, row, 0)) + ", " +
                     Quote(Cell(hwnd, row, 1)) + ", " + Quote(Cell(hwnd, row, 2)) + "]";
            s += "], \"rowRects\": [";
            for (int row = 0; row < rows; ++row) {
                RECT bounds{};
                bounds.left = LVIR_BOUNDS;
                ::SendMessageW(hwnd, LVM_GETITEMRECT, static_cast<WPARAM>(row),
                               reinterpret_cast<LPARAM>(&bounds));
                ::MapWindowPoints(hwnd, host, reinterpret_cast<POINT*>(&bounds), 2);
                s += std::string(row ? ", " : "") + Rect(bounds);
            }
            s += "], \"columns\": [";
            for (int column = 0;; ++column) {
                wchar_t text[256] = {};
                LVCOLUMNW header{};
                header.mask = LVCF_TEXT;
                header.pszText = text;
                header.cchTextMax = 256;
                if (!::SendMessageW(hwnd, LVM_GETCOLUMNW, static_cast<WPARAM>(column),
                                    reinterpret_cast<LPARAM>(&header)))
                    break;
                s += std::string(column ? ", " : "") + Quote(text);
            }
            s += "], " + HeaderOf(hwnd, host);
        }
        s += "}";
    }
    return s + "]";
}

struct Others {
    HWND host;
    std::string found;
};

// Both ways out return TRUE, so a window that is passed over does not end the search. Hidden
// windows and those of other processes are left out, since EnumWindows goes through the whole
// desktop.
BOOL CALLBACK CollectTopLevel(HWND hwnd, LPARAM context) {
    auto& others = *reinterpret_cast<Others*>(context);
    DWORD process = 0;
    ::GetWindowThreadProcessId(hwnd, &process);
    if (hwnd == others.host || process != ::GetCurrentProcessId() || !::IsWindowVisible(hwnd))
        return TRUE;
    others.found += std::string(others.found.empty() ? "" : ", ") +
                    "{\"class\": " + Quote(ClassOf(hwnd)) + ", \"text\": " + Quote(TextOf(hwnd)) +
                    "}";
    return TRUE;
}

// The visible top-level windows of this process but the host: a message box, say.
std::string OtherTopLevel(HWND host) {
    Others others{host, {}};
    ::EnumWindows(&CollectTopLevel, reinterpret_cast<LPARAM>(&others));
    return "[" + others.found + "]";
}

// The host's client area as the screen shows it, saved as a PNG.
bool SaveClient(HWND host, const std::wstring& path) {
    RECT client{};
    ::GetClientRect(host, &client);
    const int width = client.right, height = client.bottom;
    void* bits = nullptr;
    // Top-down, so the first pixel in memory is the top left one, the order in which SavePng hands
    // the rows on.
    const zmi::win::Bitmap bitmap = zmi::win::TopDownDib(width, height, &bits);
    const HDC window = ::GetDC(host);
    const HDC memory = ::CreateCompatibleDC(window);
    // The former object is kept to be selected again before the DC goes, because a bitmap cannot
    // be deleted while a DC still holds it. GdiFlush, after the copy, makes GDI finish its batched
    // drawing before the pixels are read straight from memory.
    const HGDIOBJ old = ::SelectObject(memory, bitmap.get());
    const bool copied = ::BitBlt(memory, 0, 0, width, height, window, 0, 0, SRCCOPY) != FALSE;
    ::GdiFlush();
    if (copied && bits) SavePng(path, width, height, static_cast<const std::uint32_t*>(bits), true);
    ::SelectObject(memory, old);
    ::DeleteDC(memory);
    ::ReleaseDC(host, window);
    return copied && bits;
}

// The fields come as finished JSON pairs without braces, and there must be at least one, or the
// line would hold a stray comma. Other windows are looked up at the moment of printing. The flush
// gets each line out at once, so the steps done so far are still on record if a later one crashes
// or hangs.
void Print(const std::string& step, const std::string& fields, HWND host) {
    std::printf("{\"step\": \"%s\", %s, \"otherWindows\": %s}\n", step.c_str(), fields.c_str(),
                OtherTopLevel(host).c_str());
    std::fflush(stdout);
}

HWND MakeHost() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &::DefWindowProcW;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    // A window class takes a system colour as its index plus one, so that index 0 is not mistaken
    // for no brush.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_3DFACE + 1);
    windowClass.lpszClassName = L"PreviewTestHost";
    ::RegisterClassW(&windowClass);
    // AdjustWindowRect grows the wanted client area to the outer frame and moves the left and top
    // edges below zero, so the window's size is the difference of the edges.
    RECT frame{0, 0, kClientWidth, kClientHeight};
    // WS_CLIPCHILDREN keeps the host's background from being painted over the pane's windows.
    constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    ::AdjustWindowRect(&frame, kStyle, FALSE);
    const HWND host =
        ::CreateWindowW(L"PreviewTestHost", L"Preview", kStyle, 0, 0, frame.right - frame.left,
                        frame.bottom - frame.top, nullptr, nullptr, windowClass.hInstance, nullptr);
    ::ShowWindow(host, SW_SHOW);
    ::UpdateWindow(host);
    return host;
}

struct Options {
    std::wstring out, first, second;
    // Left empty, a visual is not set at all in the first preview, and the handler shows its own
    // default. The restyled step uses fixed values instead.
    std::optional<COLORREF> background, text;
    std::optional<LONG> fontHeight;
};

// The text has red first, a COLORREF has it in the lowest byte: "FF8000" splits into red 0xFF,
// green 0x80 and blue 0, and becomes 0x000080FF. Text that does not start with a hexadecimal
// number makes std::stoul throw.
COLORREF Colour(const std::wstring& hex) {
    const unsigned long rgb = std::stoul(hex, nullptr, 16);
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// The last field is the result of creating the class again with this object as the outer one.
std::string Objects(IUnknown* object) {
    return Interfaces(object, {{"IPreviewHandler", __uuidof(IPreviewHandler)},
                               {"IInitializeWithStream", __uuidof(IInitializeWithStream)},
                               {"IObjectWithSite", __uuidof(IObjectWithSite)},
                               {"IOleWindow", __uuidof(IOleWindow)},
                               {"IPreviewHandlerVisuals", __uuidof(IPreviewHandlerVisuals)},
                               {"IPersistFile", IID_IPersistFile},
                               {"IThumbnailProvider", __uuidof(IThumbnailProvider)}}) +
           ", \"aggregate\": " + Hex(Aggregate(kPreview, object));
}

std::string Shown(HWND host) {
    return "\"windows\": " + Describe(host);
}

// Begins with a comma, to be put after other fields. The path is printed only if the screen could
// be copied; otherwise the field is null.
std::string Shot(HWND host, const Options& options, const std::wstring& name) {
    const std::wstring path = options.out + L"\\" + name;
    return ", \"png\": " + (SaveClient(host, path) ? Quote(path) : std::string("null"));
}

// The message is built by hand and never enters the queue; the caller offers it to the handler
// just as a host does with one it has fetched. An lParam of 1 is a repeat count of one.
MSG Key(HWND to, UINT message, WPARAM key) {
    MSG m{};
    m.hwnd = to;
    m.message = message;
    m.wParam = key;
    m.lParam = 1;
    m.time = ::GetTickCount();
    return m;
}

int Run(const Options& options) {
    const HWND host = MakeHost();
    Frame frame;

    Ptr<IPreviewHandler> handler;
    HRESULT hr = ::CoCreateInstance(kPreview, nullptr, CLSCTX_INPROC_SERVER,
                                    __uuidof(IPreviewHandler), handler.out());
    if (FAILED(hr)) {
        Print("objects", "\"create\": " + Hex(hr), host);
        return 1;
    }
    Print("objects",
          "\"create\": " + Hex(hr) + ", " + Objects(handler.get()) +
              ", \"watching\": " + Bool(Watch(Library(kPreview))),
          host);

    Ptr<IInitializeWithStream> init;
    Ptr<IObjectWithSite> withSite;
    Ptr<IOleWindow> oleWindow;
    Ptr<IPreviewHandlerVisuals> visuals;
    handler->QueryInterface(__uuidof(IInitializeWithStream), init.out());
    handler->QueryInterface(__uuidof(IObjectWithSite), withSite.out());
    handler->QueryInterface(__uuidof(IOleWindow), oleWindow.out());
    handler->QueryInterface(__uuidof(IPreviewHandlerVisuals), visuals.out());
    if (!init || !withSite || !oleWindow || !visuals) return 1;

    // --- shown
    std::string s;
    Ptr<IStream> first;
    hr = OpenStream(options.first, first);
    if (FAILED(hr)) {
        Print("shown", "\"stream\": " + Hex(hr), host);
        return 1;
    }
    s += "\"doPreviewFirst\": " + Hex(handler->DoPreview());
    s += ", \"initialize\": " + Hex(init->Initialize(first.get(), STGM_READ));
    s += ", \"again\": " + Hex(init->Initialize(first.get(), STGM_READ));
    s += ", \"setSite\": " + Hex(withSite->SetSite(static_cast<IPreviewHandlerFrame*>(&frame)));
    s += ", \"frameReferences\": " + std::to_string(frame.references);
    if (options.background)
        s += ", \"background\": " + Hex(visuals->SetBackgroundColor(*options.background));
    if (options.text) s += ", \"textColour\": " + Hex(visuals->SetTextColor(*options.text));
    if (options.fontHeight) {
        LOGFONTW font{};
        font.lfHeight = *options.fontHeight;
        font.lfWeight = FW_NORMAL;
        font.lfCharSet = DEFAULT_CHARSET;
        lstrcpyW(font.lfFaceName, L"Tahoma");
        s += ", \"font\": " + Hex(visuals->SetFont(&font));
    }
    s += ", \"setWindowNull\": " + Hex(handler->SetWindow(nullptr, &kTall));
    s += ", \"setWindow\": " + Hex(handler->SetWindow(host, &kTall));
    s += ", \"setRect\": " + Hex(handler->SetRect(&kTall));
    s += ", \"doPreview\": " + Hex(handler->DoPreview());
    s += ", \"doPreviewAgain\": " + Hex(handler->DoPreview());
    HWND window = nullptr;
    hr = oleWindow->GetWindow(&window);
    s += ", \"getWindow\": " + Hex(hr) +
         ", \"windowIsChild\": " + Bool(window && ::GetParent(window) == host);
    Pump(700);
    Print("shown",
          s + ", \"rect\": " + Rect(kTall) + ", " + Shown(host) + Shot(host, options, L"shown.png"),
          host);

    // --- relaid
    hr = handler->SetRect(&kWide);
    Pump(700);
    Print("relaid",
          "\"setRect\": " + Hex(hr) + ", \"rect\": " + Rect(kWide) + ", " + Shown(host) +
              Shot(host, options, L"relaid.png"),
          host);

    // --- slivers, then the tall pane again
    for (const RECT& sliver : kSlivers) {
        hr = handler->SetRect(&sliver);
        Pump(300);
        Print("sliver",
              "\"setRect\": " + Hex(hr) + ", \"rect\": " + Rect(sliver) + ", " + Shown(host), host);
    }
    handler->SetRect(&kTall);
    Pump(300);

    // --- focus
    hr = handler->SetFocus();
    const HWND focused = ::GetFocus();
    HWND queried = nullptr;
    const HRESULT query = handler->QueryFocus(&queried);
    const HWND list = ListOf(host);
    Print("focus",
          "\"setFocus\": " + Hex(hr) +
              ", \"focusedClass\": " + Quote(focused ? ClassOf(focused) : L"") +
              ", \"listFocused\": " + Bool(list && focused == list) + ", \"inPane\": " +
              Bool(focused && (focused == window || ::IsChild(window, focused))) +
              ", \"queryFocus\": " + Hex(query) +
              ", \"queriedIsFocused\": " + Bool(queried == focused),
          host);

    // --- selected: the Down key, offered first, dispatched when the handler
    // leaves it to the host
    const int rows = list ? static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)) : 0;
    for (int row = 1; row < rows; ++row) {
        const std::size_t before = frame.keys.size();
        MSG down = Key(list, WM_KEYDOWN, VK_DOWN);
        hr = handler->TranslateAccelerator(&down);
        if (hr == S_FALSE) {
            ::TranslateMessage(&down);
            ::DispatchMessageW(&down);
            MSG up = Key(list, WM_KEYUP, VK_DOWN);
            if (handler->TranslateAccelerator(&up) == S_FALSE) ::DispatchMessageW(&up);
        }
        Pump(700);
        Print("selected",
              "\"translate\": " + Hex(hr) +
                  ", \"toFrame\": " + std::to_string(frame.keys.size() - before) +
                  ", \"row\": " + std::to_string(row) + ", " + Shown(host) +
                  Shot(host, options, L"selected-" + std::to_wstring(row) + L".png"),
              host);
    }

    // --- short: the second map, which has a picture, chosen in the tall pane,
    // then panes too low or narrow for much
    if (list) {
        MSG up = Key(list, WM_KEYDOWN, VK_UP);
        if (handler->TranslateAccelerator(&up) == S_FALSE) {
            ::TranslateMessage(&up);
            ::DispatchMessageW(&up);
        }
        Pump(300);
    }
    for (const RECT& low : kShort) {
        hr = handler->SetRect(&low);
        Pump(300);
        Print("short", "\"setRect\": " + Hex(hr) + ", \"rect\": " + Rect(low) + ", " + Shown(host),
              host);
    }
    handler->SetRect(&kTall);
    Pump(300);

    // --- keys the list does not use
    {
        const HWND to = list ? list : window;
        std::string k;
        for (const WPARAM key : {static_cast<WPARAM>(VK_F5), static_cast<WPARAM>(VK_TAB)}) {
            const std::size_t before = frame.keys.size();
            MSG m = Key(to, WM_KEYDOWN, key);
            hr = handler->TranslateAccelerator(&m);
            k += std::string(k.empty() ? "" : ", ") + "{\"key\": " + std::to_string(key) +
                 ", \"translate\": " + Hex(hr) +
                 ", \"toFrame\": " + std::to_string(frame.keys.size() - before) +
                 ", \"frameGot\": " +
                 std::to_string(frame.keys.size() > before ? frame.keys.back() : 0) + "}";
        }
        Print("keys", "\"keys\": [" + k + "]", host);
    }

    // --- unloaded
    Watching();
    hr = handler->Unload();
    const std::string unloadCalls = Watching();
    Pump(300);
    Print("unloaded",
          "\"unload\": " + Hex(hr) + ", \"children\": " + std::to_string(ChildrenOf(host).size()) +
              ", \"streamHeld\": " + std::to_string(OthersOn(first.get())) +
              ", \"frameReferences\": " + std::to_string(frame.references) + ", " + unloadCalls,
          host);
    first.reset();

    // --- reloaded
    Ptr<IStream> second;
    hr = OpenStream(options.second, second);
    if (FAILED(hr)) {
        Print("reloaded", "\"stream\": " + Hex(hr), host);
        return 1;
    }
    s = "\"initialize\": " + Hex(init->Initialize(second.get(), STGM_READ));
    s += ", \"doPreview\": " + Hex(handler->DoPreview());
    Pump(700);
    Print("reloaded",
          s + ", \"rect\": " + Rect(kTall) + ", " + Shown(host) +
              Shot(host, options, L"reloaded.png"),
          host);

    // --- restyled: the host's theme changes while the pane shows
    {
        LOGFONTW font{};
        font.lfHeight = -26;
        font.lfWeight = FW_NORMAL;
        font.lfCharSet = DEFAULT_CHARSET;
        lstrcpyW(font.lfFaceName, L"Tahoma");
        s = "\"background\": " + Hex(visuals->SetBackgroundColor(RGB(250, 240, 200)));
        s += ", \"textColour\": " + Hex(visuals->SetTextColor(RGB(90, 20, 20)));
        s += ", \"font\": " + Hex(visuals->SetFont(&font));
        Pump(700);
        Print("restyled",
              s + ", \"rect\": " + Rect(kTall) + ", " + Shown(host) +
                  Shot(host, options, L"restyled.png"),
              host);
    }

    // --- orphaned: the host destroys the pane's window, or the one it gave the
    // handler, and goes on; the handler may touch none of them afterwards.
    struct Orphaning {
        const char* destroyed;
        bool unload;
    };
    constexpr Orphaning kOrphanings[] = {
        {"parent", true}, {"pane", true}, {"parent", false}, {"pane", false}};
    for (const Orphaning& orphaning : kOrphanings) {
        const bool parentGoes = std::strcmp(orphaning.destroyed, "parent") == 0;
        const HWND parent = ::CreateWindowW(
            L"PreviewTestHost", L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, kClientWidth,
            kClientHeight, host, nullptr, ::GetModuleHandleW(nullptr), nullptr);
        s = "\"destroyed\": \"" + std::string(orphaning.destroyed) +
            "\", \"unloads\": " + Bool(orphaning.unload);
        s += ", \"setWindowBefore\": " + Hex(handler->SetWindow(parent, &kTall));
        HWND pane = nullptr;
        oleWindow->GetWindow(&pane);
        s += ", \"inParent\": " + Bool(pane && ::GetParent(pane) == parent);
        Pump(300);
        ::DestroyWindow(parentGoes ? parent : pane);
        Pump(100);
        s += ", \"paneGone\": " + Bool(!::IsWindow(pane));
        Watching();
        if (orphaning.unload) {
            s += ", \"setRect\": " + Hex(handler->SetRect(&kWide));
            s += ", \"unload\": " + Hex(handler->Unload());
            s += ", \"streamHeld\": " + std::to_string(OthersOn(second.get()));
            hr = OpenStream(options.second, second);
            if (FAILED(hr)) {
                Print("orphaned", s + ", \"stream\": " + Hex(hr), host);
                return 1;
            }
            s += ", \"initialize\": " + Hex(init->Initialize(second.get(), STGM_READ));
        }
        if (::IsWindow(parent)) ::DestroyWindow(parent);
        s += ", \"setWindow\": " + Hex(handler->SetWindow(host, &kTall));
        s += ", \"doPreview\": " + Hex(handler->DoPreview()) + ", " + Watching();
        Pump(700);
        Print("orphaned", s + ", \"rect\": " + Rect(kTall) + ", " + Shown(host), host);
    }

    // --- released
    Watching();
    s = "\"unload\": " + Hex(handler->Unload());
    s += ", " + Watching();
    s += ", \"streamHeld\": " + std::to_string(OthersOn(second.get()));
    second.reset();
    s += ", \"setSiteNull\": " + Hex(withSite->SetSite(nullptr));
    s += ", \"frameReferences\": " + std::to_string(frame.references);
    Ptr<IUnknown> site;
    s += ", \"getSite\": " + Hex(withSite->GetSite(IID_IUnknown, site.out()));
    init.reset();
    withSite.reset();
    oleWindow.reset();
    visuals.reset();
    s += ", \"lastRelease\": " + std::to_string(handler.reset());
    s += ", \"frameReferencesAfter\": " + std::to_string(frame.references);
    s += ", \"children\": " + std::to_string(ChildrenOf(host).size());
    // Asked before COM ends, which would let the library go.
    s += ", \"canUnloadNow\": " + CanUnloadNow(Library(kPreview));
    Print("released", s, host);
    ::DestroyWindow(host);
    return 0;
}

}  // namespace

// The exit code is 2 for wrong arguments and otherwise that of Run. The thread is a
// single-threaded apartment, so the handler is called on the thread that owns the host window and
// pumps the messages. Run keeps all its COM pointers in its own scope, so they are gone before
// CoUninitialize.
int wmain(int argc, wchar_t** argv) {
    if (argc < 4) return 2;
    Options options;
    options.out = Unescaped(argv[1]);
    options.first = Unescaped(argv[2]);
    options.second = Unescaped(argv[3]);
    for (int i = 4; i + 1 < argc; i += 2) {
        const std::wstring name = argv[i], value = argv[i + 1];
        if (name == L"--background")
            options.background = Colour(value);
        else if (name == L"--text")
            options.text = Colour(value);
        else if (name == L"--font")
            options.fontHeight = std::stol(value);
        else
            return 2;
    }
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const int code = Run(options);
    ::CoUninitialize();
    return code;
}
