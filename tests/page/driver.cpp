// page_driver COMMAND...: drives the MapInfo page of a running pagehost from
// outside, the way a user would, and prints what it finds as JSON lines on
// standard output, one per observation. The end-to-end tests run it under
// Wine next to pagehost.
//
// Commands, run in order (arguments in capitals; SECONDS default to 20):
//   sheet [SECONDS]      wait for the visible property sheet and its page form
//   tab N                select tab N of the sheet
//   dump                 one line per control of the page: where it is, what it
//                        says, its place among its siblings, whether it has the focus
//   pick N               pick item N of the map list, as a selection by the user
//   click NAME           click a control (Copy, the banner)
//   dropdown             the items of the open map list, on the screen
//   setclip TEXT         put TEXT, and a private format, on the clipboard
//   clip                 the clipboard: its CF_TEXT and its formats
//   holdclip             open the clipboard and keep it open for the rest of the run
//   msgbox [SECONDS]     wait for a message box: caption, text, icon, buttons
//   ok                   press the message box's OK and wait until it is gone
//   hint NAME [SECONDS]  the hint of a control; with SECONDS, wait until it is shown
//   idle                 wait until every window of the sheet has painted
//   close                press the sheet's OK and wait until it is gone
//   record FILE ARG...   (alone) append ARG... to FILE, one per line: stands in
//                        for a browser, so that an opened address can be checked
//
// The exit status is 0 when every command did its work, 1 otherwise; the last
// line then says why.
#include "page/page_layout.h"
#include "report.h"
#include "support/shell_windows.h"

#include <windows.h>

#include <commctrl.h>
#include <prsht.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using zmi::test::Descendants;
using zmi::test::TopLevelWindows;

constexpr UINT kTimeoutMs = 5000;

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// --- Output -----------------------------------------------------------------

// Texts are the page's 8-bit bytes: those from 0x80 up are written as \u00XX
// of their value, so that the reader sees them as they are.
std::string Quote(std::string_view text) {
    return zmi::report::JsonString(text);
}

// One JSON object, written as one line.
class Line {
public:
    Line& Raw(std::string_view key, std::string_view json) {
        body_ += body_.empty() ? "{" : ", ";
        body_ += Quote(key) + ": " + std::string(json);
        return *this;
    }
    Line& Text(std::string_view key, std::string_view value) { return Raw(key, Quote(value)); }
    Line& Int(std::string_view key, long long value) { return Raw(key, std::to_string(value)); }
    Line& Bool(std::string_view key, bool value) { return Raw(key, value ? "true" : "false"); }
    Line& Handle(std::string_view key, HWND value) {
        return Int(key, static_cast<long long>(reinterpret_cast<INT_PTR>(value)));
    }
    Line& Rect(std::string_view key, const RECT& r) {
        return Raw(key, "[" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " +
                            std::to_string(r.right - r.left) + ", " +
                            std::to_string(r.bottom - r.top) + "]");
    }
    Line& Texts(std::string_view key, const std::vector<std::string>& values) {
        std::string json = "[";
        for (const std::string& v : values) json += (json.size() > 1 ? ", " : "") + Quote(v);
        return Raw(key, json + "]");
    }
    ~Line() {
        std::fputs((body_.empty() ? std::string("{}") : body_ + "}").c_str(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }

private:
    std::string body_;
};

// --- Windows of another process ---------------------------------------------

std::string ClassOf(HWND hwnd) {
    char name[256] = {};
    ::GetClassNameA(hwnd, name, sizeof name);
    return name;
}

// WM_GETTEXT crosses process boundaries; a hung window answers nothing.
std::string TextOf(HWND hwnd) {
    DWORD_PTR length = 0;
    if (!::SendMessageTimeoutA(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kTimeoutMs, &length))
        return {};
    std::string text(length + 1, '\0');
    DWORD_PTR copied = 0;
    ::SendMessageTimeoutA(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                          SMTO_ABORTIFHUNG, kTimeoutMs, &copied);
    text.resize(copied);
    return text;
}

LRESULT Send(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    DWORD_PTR result = 0;
    if (!::SendMessageTimeoutA(hwnd, message, wParam, lParam, SMTO_ABORTIFHUNG, kTimeoutMs,
                               &result))
        throw Failure("no answer from window to message " + std::to_string(message));
    return static_cast<LRESULT>(result);
}

// The text of a list item of another process. Wine hands such texts across as
// UTF-16 whichever way they were asked for, so they are asked for that way and
// turned back into the page's 8-bit code page.
std::string ItemText(HWND hwnd, UINT lengthMessage, UINT textMessage, int index) {
    DWORD_PTR length = 0;
    if (!::SendMessageTimeoutW(hwnd, lengthMessage, static_cast<WPARAM>(index), 0, SMTO_ABORTIFHUNG,
                               kTimeoutMs, &length) ||
        static_cast<LONG_PTR>(length) < 0)
        return {};
    std::wstring wide(length + 1, L'\0');
    DWORD_PTR copied = 0;
    if (!::SendMessageTimeoutW(hwnd, textMessage, static_cast<WPARAM>(index),
                               reinterpret_cast<LPARAM>(wide.data()), SMTO_ABORTIFHUNG, kTimeoutMs,
                               &copied) ||
        static_cast<LONG_PTR>(copied) < 0)
        return {};
    wide.resize(copied);
    std::string text(wide.size() * 2 + 1, '\0');
    const int size =
        ::WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), text.data(),
                              static_cast<int>(text.size()), nullptr, nullptr);
    text.resize(static_cast<std::size_t>(size > 0 ? size : 0));
    return text;
}

// Returns once the window's thread has handled everything posted to it before.
void Sync(HWND hwnd) {
    Send(hwnd, WM_NULL);
}

bool IsDialog(HWND hwnd) {
    return ClassOf(hwnd) == "#32770";
}
bool HasTabs(HWND hwnd) {
    return ::FindWindowExA(hwnd, nullptr, WC_TABCONTROLA, nullptr) != nullptr;
}

// Polls until found() gives something true (a window, true) and returns it,
// or fails when the time is up.
template <typename Found>
auto WaitFor(double seconds, Found found, const std::string& what) -> decltype(found()) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    for (;;) {
        if (auto result = found()) return result;
        if (std::chrono::steady_clock::now() > deadline)
            throw Failure("timed out waiting for " + what);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// Rectangle of a window in the client coordinates of another.
RECT RectIn(HWND hwnd, HWND reference) {
    RECT r{};
    ::GetWindowRect(hwnd, &r);
    ::MapWindowPoints(HWND_DESKTOP, reference, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

RECT ScreenRect(HWND hwnd) {
    RECT r{};
    ::GetWindowRect(hwnd, &r);
    return r;
}

RECT ClientRect(HWND hwnd) {
    RECT r{};
    ::GetClientRect(hwnd, &r);
    return r;
}

// Memory inside another process, for messages whose arguments are pointers
// that Windows does not carry across.
class RemoteMemory {
public:
    RemoteMemory(HWND owner, std::size_t size) : size_(size) {
        DWORD pid = 0;
        ::GetWindowThreadProcessId(owner, &pid);
        process_ =
            ::OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
        if (!process_) throw Failure("cannot open the page's process");
        base_ = static_cast<char*>(
            ::VirtualAllocEx(process_, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        if (!base_) {
            ::CloseHandle(process_);
            throw Failure("cannot allocate memory in the page's process");
        }
    }
    ~RemoteMemory() {
        ::VirtualFreeEx(process_, base_, 0, MEM_RELEASE);
        ::CloseHandle(process_);
    }
    RemoteMemory(const RemoteMemory&) = delete;
    RemoteMemory& operator=(const RemoteMemory&) = delete;

    char* at(std::size_t offset) const { return base_ + offset; }
    void Write(std::size_t offset, const void* data, std::size_t size) {
        SIZE_T done = 0;
        if (offset + size > size_ || !::WriteProcessMemory(process_, at(offset), data, size, &done))
            throw Failure("cannot write to the page's process");
    }
    void Read(std::size_t offset, void* data, std::size_t size) const {
        SIZE_T done = 0;
        if (offset + size > size_ || !::ReadProcessMemory(process_, at(offset), data, size, &done))
            throw Failure("cannot read from the page's process");
    }

private:
    std::size_t size_;
    HANDLE process_ = nullptr;
    char* base_ = nullptr;
};

class ClipboardScope {
public:
    ClipboardScope() {
        // The page opens the clipboard only for a moment; wait for it to let go.
        WaitFor(
            10, [] { return ::OpenClipboard(nullptr) != FALSE; }, "the clipboard");
    }
    ~ClipboardScope() { ::CloseClipboard(); }
    ClipboardScope(const ClipboardScope&) = delete;
    ClipboardScope& operator=(const ClipboardScope&) = delete;
};

// --- The property sheet and its page ----------------------------------------

class Driver {
public:
    void Run(const std::vector<std::string>& args);

private:
    using Args = std::vector<std::string>;
    void Sheet(double seconds);
    void Dump();
    void Pick(int index);
    void Click(const std::string& name);
    void Dropdown();
    void SetClip(const std::string& text);
    void Clip();
    void HoldClip();
    void MessageBox(double seconds);
    void PressOk();
    void Hint(const std::string& name, double seconds);
    void Idle();
    void Close();

    HWND Page() const { return reinterpret_cast<HWND>(Send(sheet_, PSM_GETCURRENTPAGEHWND)); }
    HWND Form() const;
    HWND Control(const std::string& name) const;
    void RequireSheet() const {
        if (!sheet_) throw Failure("no property sheet yet: run 'sheet' first");
    }
    std::vector<HWND> SheetProcessWindows(const char* windowClass) const;

    HWND sheet_ = nullptr;
    HWND box_ = nullptr;
    std::optional<ClipboardScope> heldClipboard_;
};

std::string NameOf(int id) {
    const auto& controls = zmi::page::kMapInfoPageLayout.controls;
    const int index = id - zmi::win::kFirstControlId;
    if (index < 0 || index >= static_cast<int>(controls.size())) return {};
    return std::string(controls[static_cast<std::size_t>(index)].name);
}

// The page's form is the one dialog inside the property page, which the
// page's own dialog resource leaves otherwise empty.
HWND Driver::Form() const {
    RequireSheet();
    const HWND page = Page();
    return page ? ::FindWindowExA(page, nullptr, "#32770", nullptr) : nullptr;
}

HWND Driver::Control(const std::string& name) const {
    const HWND form = Form();
    if (form)
        for (HWND hwnd : Descendants(form))
            if (NameOf(::GetDlgCtrlID(hwnd)) == name) return hwnd;
    throw Failure("no control " + name + " on the page");
}

std::vector<HWND> Driver::SheetProcessWindows(const char* windowClass) const {
    DWORD sheetPid = 0;
    ::GetWindowThreadProcessId(sheet_, &sheetPid);
    std::vector<HWND> found;
    for (HWND hwnd : TopLevelWindows()) {
        DWORD pid = 0;
        ::GetWindowThreadProcessId(hwnd, &pid);
        if (pid == sheetPid && ClassOf(hwnd) == windowClass) found.push_back(hwnd);
    }
    return found;
}

void Driver::Sheet(double seconds) {
    sheet_ = WaitFor(
        seconds,
        [] {
            for (HWND hwnd : TopLevelWindows())
                if (IsDialog(hwnd) && ::IsWindowVisible(hwnd) && HasTabs(hwnd)) return hwnd;
            return HWND{};
        },
        "the property sheet");
    DWORD pid = 0;
    ::GetWindowThreadProcessId(sheet_, &pid);
    const HWND tabs = ::FindWindowExA(sheet_, nullptr, WC_TABCONTROLA, nullptr);
    std::vector<std::string> captions;
    const int count = static_cast<int>(Send(tabs, TCM_GETITEMCOUNT));
    for (int i = 0; i < count; ++i) {
        // The tab's caption lives in the sheet's process; read it through a buffer there.
        RemoteMemory remote(sheet_, 512);
        TCITEMA item{};
        item.mask = TCIF_TEXT;
        item.pszText = remote.at(sizeof item);
        item.cchTextMax = 256;
        remote.Write(0, &item, sizeof item);
        char text[256] = {};
        if (Send(tabs, TCM_GETITEMA, static_cast<WPARAM>(i),
                 reinterpret_cast<LPARAM>(remote.at(0))))
            remote.Read(sizeof item, text, sizeof text - 1);
        captions.emplace_back(text);
    }
    // In the shell's own dialog the MapInfo tab is not the first: show it, as a user would.
    for (int i = 0; i < count; ++i)
        if (captions[static_cast<std::size_t>(i)] == "MapInfo" && Send(tabs, TCM_GETCURSEL) != i)
            Send(sheet_, PSM_SETCURSEL, static_cast<WPARAM>(i), 0);
    // The page fills itself before it is shown: a visible form is a filled one.
    const HWND form = WaitFor(
        seconds,
        [this] {
            const HWND f = Form();
            return f && ::IsWindowVisible(f) ? f : HWND{};
        },
        "the page form");
    const HWND page = Page();
    Line()
        .Handle("sheet", sheet_)
        .Int("pid", pid)
        .Text("title", TextOf(sheet_))
        .Rect("screen", ScreenRect(sheet_))
        .Texts("tabs", captions)
        .Int("tab", Send(tabs, TCM_GETCURSEL))
        .Rect("pageClient", ClientRect(page))
        .Rect("formInPage", RectIn(form, page))
        .Rect("formClient", ClientRect(form));
}

// A window's place among its siblings, 0 for the topmost: of two
// overlapping siblings that clip each other, the one with the lower number
// is the one seen.
int ZOrder(HWND hwnd) {
    int above = 0;
    for (HWND h = ::GetWindow(hwnd, GW_HWNDPREV); h; h = ::GetWindow(h, GW_HWNDPREV)) ++above;
    return above;
}

// The window that has the keyboard focus on the thread of the given window.
HWND FocusOf(HWND hwnd) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!::GetGUIThreadInfo(::GetWindowThreadProcessId(hwnd, nullptr), &info)) return nullptr;
    return info.hwndFocus;
}

void Driver::Dump() {
    const HWND form = Form();
    if (!form) throw Failure("no page form");
    const HWND focus = FocusOf(form);
    for (HWND hwnd : Descendants(form)) {
        const int id = ::GetDlgCtrlID(hwnd);
        const std::string name = NameOf(id);
        if (name.empty()) continue;
        const HWND parent = ::GetParent(hwnd);
        const std::string cls = ClassOf(hwnd);
        Line line;
        line.Text("control", name)
            .Text("class", cls)
            .Int("id", id)
            .Bool("shown", (::GetWindowLongA(hwnd, GWL_STYLE) & WS_VISIBLE) != 0)
            .Bool("visible", ::IsWindowVisible(hwnd) != FALSE)
            .Rect("rect", RectIn(hwnd, form))
            .Rect("screen", ScreenRect(hwnd))
            .Text("text", TextOf(hwnd))
            .Int("z", ZOrder(hwnd))
            .Bool("focused", hwnd == focus);
        if (parent != form)
            line.Text("parent", NameOf(::GetDlgCtrlID(parent)))
                .Rect("inParent", RectIn(hwnd, parent));
        if (cls == "ComboBox") {
            std::vector<std::string> items;
            const int count = static_cast<int>(Send(hwnd, CB_GETCOUNT));
            for (int i = 0; i < count; ++i)
                items.push_back(ItemText(hwnd, CB_GETLBTEXTLEN, CB_GETLBTEXT, i));
            line.Texts("items", items)
                .Int("selected", Send(hwnd, CB_GETCURSEL))
                .Int("itemHeight", Send(hwnd, CB_GETITEMHEIGHT, 0));
        }
    }
}

// What a pick with the mouse or the keyboard amounts to: the list selects the
// item and tells its parent that the selection changed.
void Driver::Pick(int index) {
    const HWND combo = Control("cMapList");
    if (Send(combo, CB_SETCURSEL, static_cast<WPARAM>(index)) != index)
        throw Failure("the map list has no item " + std::to_string(index));
    const HWND parent = ::GetParent(combo);
    ::PostMessageA(parent, WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(combo), CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(combo));
    Sync(parent);
    Line().Int("picked", index).Int("selected", Send(combo, CB_GETCURSEL));
}

// Posted, not sent: a click may open a modal box, which would hold a sender.
void Driver::Click(const std::string& name) {
    const HWND hwnd = Control(name);
    if (ClassOf(hwnd) == "Button") {
        ::PostMessageA(hwnd, BM_CLICK, 0, 0);
    } else {
        const RECT r = ClientRect(hwnd);
        const LPARAM at = MAKELPARAM((r.right - r.left) / 2, (r.bottom - r.top) / 2);
        ::PostMessageA(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
        ::PostMessageA(hwnd, WM_LBUTTONUP, 0, at);
    }
    // The box a click may open makes a sent message wait; a short wait is enough then.
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutA(hwnd, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &ignored);
    Line().Text("clicked", name);
}

// The list of an open combo box is a top-level window of the page's process.
void Driver::Dropdown() {
    RequireSheet();
    const HWND list = WaitFor(
        5,
        [this] {
            for (HWND hwnd : SheetProcessWindows("ComboLBox"))
                if (::IsWindowVisible(hwnd)) return hwnd;
            return HWND{};
        },
        "the open map list");
    const int count = static_cast<int>(Send(list, LB_GETCOUNT));
    for (int i = 0; i < count; ++i) {
        RECT r{};
        Send(list, LB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
        ::MapWindowPoints(list, HWND_DESKTOP, reinterpret_cast<POINT*>(&r), 2);
        Line()
            .Int("item", i)
            .Text("text", ItemText(list, LB_GETTEXTLEN, LB_GETTEXT, i))
            .Rect("screen", r);
    }
}

constexpr const char* kMarkerFormat = "ZarnMapInfoTestMarker";

void Driver::SetClip(const std::string& text) {
    const ClipboardScope open;
    ::EmptyClipboard();
    for (const UINT format :
         {static_cast<UINT>(CF_TEXT), ::RegisterClipboardFormatA(kMarkerFormat)}) {
        HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
        if (!memory) throw Failure("out of memory");
        std::memcpy(::GlobalLock(memory), text.c_str(), text.size() + 1);
        ::GlobalUnlock(memory);
        if (!::SetClipboardData(format, memory)) {
            ::GlobalFree(memory);
            throw Failure("cannot set clipboard data");
        }
    }
    Line().Text("setclip", text);
}

void Driver::Clip() {
    const ClipboardScope open;
    Line line;
    if (HANDLE data = ::GetClipboardData(CF_TEXT)) {
        const char* text = static_cast<const char*>(::GlobalLock(data));
        const std::size_t limit = ::GlobalSize(data);
        line.Text("clipboard", std::string(text, strnlen(text, limit)));
        ::GlobalUnlock(data);
    } else {
        line.Raw("clipboard", "null");
    }
    std::vector<std::string> formats;
    for (UINT format = ::EnumClipboardFormats(0); format; format = ::EnumClipboardFormats(format)) {
        char name[256] = {};
        if (::GetClipboardFormatNameA(format, name, sizeof name) > 0)
            formats.emplace_back(name);
        else
            formats.push_back(std::to_string(format));
    }
    line.Texts("formats", formats);
}

// Another program's hold on the clipboard, which keeps the page from opening it.
void Driver::HoldClip() {
    heldClipboard_.emplace();
    Line().Bool("holdclip", true);
}

void Driver::MessageBox(double seconds) {
    box_ = WaitFor(
        seconds,
        [] {
            for (HWND hwnd : TopLevelWindows())
                if (IsDialog(hwnd) && ::IsWindowVisible(hwnd) && !HasTabs(hwnd)) return hwnd;
            return HWND{};
        },
        "a message box");
    Line line;
    line.Handle("msgbox", box_)
        .Text("caption", TextOf(box_))
        .Handle("owner", ::GetWindow(box_, GW_OWNER));
    std::vector<std::string> buttons, texts;
    HWND icon = nullptr;
    for (HWND hwnd : Descendants(box_)) {
        if (!::IsWindowVisible(hwnd)) continue;
        const std::string cls = ClassOf(hwnd);
        if (cls == "Button") {
            buttons.push_back(TextOf(hwnd));
        } else if (cls == "Static") {
            if ((::GetWindowLongA(hwnd, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
                icon = hwnd;
            else if (const std::string text = TextOf(hwnd); !text.empty())
                texts.push_back(text);
        }
    }
    line.Texts("texts", texts).Texts("buttons", buttons);
    if (icon) line.Rect("icon", ScreenRect(icon));
}

void Driver::PressOk() {
    if (!box_) throw Failure("no message box: run 'msgbox' first");
    const HWND ok = ::GetDlgItem(box_, IDOK);
    if (!ok) throw Failure("the message box has no OK button");
    ::PostMessageA(ok, BM_CLICK, 0, 0);
    const HWND box = box_;
    WaitFor(
        10, [box] { return !::IsWindow(box) || !::IsWindowVisible(box); },
        "the message box to close");
    box_ = nullptr;
    Line().Bool("pressed", true);
}

// The page's hints are tools of a tooltip window in its process.
void Driver::Hint(const std::string& name, double seconds) {
    const HWND control = Control(name);
    RemoteMemory remote(sheet_, 2048);
    constexpr std::size_t kText = 1024;
    auto readTool = [&](HWND tooltip, UINT message, WPARAM wParam, TOOLINFOA& tool,
                        std::string& text) {
        tool = {};
        tool.cbSize = sizeof tool;
        tool.lpszText = remote.at(kText);
        const char empty[512] = {};
        remote.Write(kText, empty, sizeof empty);
        remote.Write(0, &tool, sizeof tool);
        if (!Send(tooltip, message, wParam, reinterpret_cast<LPARAM>(remote.at(0)))) return false;
        remote.Read(0, &tool, sizeof tool);
        char buffer[512] = {};
        remote.Read(kText, buffer, sizeof buffer - 1);
        text = buffer;
        return true;
    };
    std::string registered;
    bool found = false;
    HWND owner = nullptr;
    for (HWND tooltip : SheetProcessWindows(TOOLTIPS_CLASSA)) {
        const int count = static_cast<int>(Send(tooltip, TTM_GETTOOLCOUNT));
        for (int i = 0; i < count && !found; ++i) {
            TOOLINFOA tool;
            std::string text;
            if (readTool(tooltip, TTM_ENUMTOOLSA, static_cast<WPARAM>(i), tool, text) &&
                reinterpret_cast<HWND>(tool.uId) == control) {
                found = true;
                registered = text;
                owner = tooltip;
            }
        }
    }
    Line line;
    line.Text("hint", name);
    if (!found) {
        line.Raw("text", "null");
        return;
    }
    line.Text("text", registered);
    if (seconds > 0) {
        // Shown by hovering: the tooltip becomes visible with this control's tool current.
        std::string current;
        const bool shown = [&] {
            try {
                WaitFor(
                    seconds,
                    [&] {
                        TOOLINFOA tool;
                        return ::IsWindowVisible(owner) &&
                                       readTool(owner, TTM_GETCURRENTTOOLA, 0, tool, current) &&
                                       reinterpret_cast<HWND>(tool.uId) == control
                                   ? owner
                                   : HWND{};
                    },
                    "the hint");
                return true;
            } catch (const Failure&) {
                return false;
            }
        }();
        line.Bool("shown", shown).Text("current", current);
        if (shown) line.Rect("screen", ScreenRect(owner));
    }
}

// Painting is the last thing a window does after a change; once no window of
// the sheet has anything left to paint, the screen shows the page as it is.
void Driver::Idle() {
    RequireSheet();
    std::string pending;
    const auto unpainted = [](HWND hwnd) {
        return ::IsWindowVisible(hwnd) && ::GetUpdateRect(hwnd, nullptr, FALSE);
    };
    try {
        WaitFor(
            10,
            [&] {
                Sync(sheet_);
                pending.clear();
                if (unpainted(sheet_)) pending = "the sheet";
                for (HWND hwnd : Descendants(sheet_))
                    if (unpainted(hwnd))
                        pending += (pending.empty() ? "" : ", ") + ClassOf(hwnd) + " " +
                                   std::to_string(::GetDlgCtrlID(hwnd));
                return pending.empty();
            },
            "the sheet to finish painting");
    } catch (const Failure& e) {
        throw Failure(std::string(e.what()) + " (still to paint: " + pending + ")");
    }
    Line().Bool("idle", true);
}

void Driver::Close() {
    RequireSheet();
    ::PostMessageA(sheet_, PSM_PRESSBUTTON, PSBTN_OK, 0);
    const HWND sheet = sheet_;
    WaitFor(
        20, [sheet] { return !::IsWindow(sheet); }, "the sheet to close");
    sheet_ = nullptr;
    Line().Bool("closed", true);
}

double Seconds(const std::vector<std::string>& args, std::size_t& i, double fallback) {
    if (i + 1 < args.size() && !args[i + 1].empty() &&
        std::strspn(args[i + 1].c_str(), "0123456789.") == args[i + 1].size())
        return std::atof(args[++i].c_str());
    return fallback;
}

const std::string& Argument(const std::vector<std::string>& args, std::size_t& i) {
    if (i + 1 >= args.size()) throw Failure("'" + args[i] + "' needs an argument");
    return args[++i];
}

void Driver::Run(const Args& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& command = args[i];
        if (command == "sheet") {
            Sheet(Seconds(args, i, 20));
        } else if (command == "tab") {
            RequireSheet();
            const int tab = std::atoi(Argument(args, i).c_str());
            if (!Send(sheet_, PSM_SETCURSEL, static_cast<WPARAM>(tab), 0))
                throw Failure("no tab " + std::to_string(tab));
            Line().Int("tab", tab);
        } else if (command == "dump") {
            Dump();
        } else if (command == "pick") {
            Pick(std::atoi(Argument(args, i).c_str()));
        } else if (command == "click") {
            Click(Argument(args, i));
        } else if (command == "dropdown") {
            Dropdown();
        } else if (command == "setclip") {
            SetClip(Argument(args, i));
        } else if (command == "clip") {
            Clip();
        } else if (command == "holdclip") {
            HoldClip();
        } else if (command == "msgbox") {
            MessageBox(Seconds(args, i, 20));
        } else if (command == "ok") {
            PressOk();
        } else if (command == "hint") {
            const std::string& name = Argument(args, i);
            Hint(name, Seconds(args, i, 0));
        } else if (command == "idle") {
            Idle();
        } else if (command == "close") {
            Close();
        } else {
            throw Failure("unknown command '" + command + "'");
        }
    }
}

// The stand-in browser: what it was asked to open, one argument a line.
int Record(const std::vector<std::string>& args) {
    if (args.size() < 2) return 2;
    FILE* file = std::fopen(args[1].c_str(), "ab");
    if (!file) return 1;
    for (std::size_t i = 2; i < args.size(); ++i) std::fprintf(file, "%s\n", args[i].c_str());
    return std::fclose(file) == 0 ? 0 : 1;
}

// A crash must still say what happened, for the test's log.
LONG WINAPI ReportCrash(EXCEPTION_POINTERS* info) {
    char code[16];
    std::snprintf(code, sizeof code, "%08lx", info->ExceptionRecord->ExceptionCode);
    Line().Text("error", std::string("crashed with exception ") + code);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "record") return Record(args);
    // Coordinates in real pixels, as the page, itself DPI-aware, lays itself out.
    // Looked up: the API is younger than the Windows versions the build targets.
    using SetProcessDPIAwareFn = BOOL(WINAPI*)();
    if (const auto aware = reinterpret_cast<SetProcessDPIAwareFn>(reinterpret_cast<void (*)()>(
            ::GetProcAddress(::GetModuleHandleA("user32.dll"), "SetProcessDPIAware"))))
        aware();
    ::SetUnhandledExceptionFilter(&ReportCrash);
    try {
        Driver().Run(args);
        return 0;
    } catch (const std::exception& e) {
        Line().Text("error", e.what());
    } catch (...) {
        Line().Text("error", "unknown exception");
    }
    return 1;
}
