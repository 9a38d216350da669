// setup_window COMMAND [SECONDS]: reads the window of a running installer or
// uninstaller (NSIS with its Modern UI) from outside, and prints what it finds
// as one JSON line. The release's test runs it under Wine beside the installer.
//
//   look    wait (SECONDS, default 60) for the wizard's first page, then print its
//           caption, its page title and subtitle, the items of its component list,
//           and where on the screen the header's picture is
//   quit    press the wizard's Cancel; print the text of the box that asks whether
//           to quit (null if none comes) and answer it with Yes
//   finish  press Next (and Install) page after page, as a user who takes every
//           default, until the finish page (SECONDS for all of it, default 120);
//           print its title and text, and where on the screen its picture is
//   close   press the finish page's Finish and wait until the wizard is gone
//   box     wait (SECONDS, default 60) for a message box that no wizard owns, as
//           one shown before the wizard starts; print its caption and text, press
//           OK and wait until it is gone
//
// The exit status is 0 when the command did its work, 1 otherwise; the line then
// says why. Built for 32 bits only, as the installer is: the component list is
// read across processes, in the installer's own layout of its structures.
#include "report.h"

#include <windows.h>

#include <commctrl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// The Modern UI's controls in the wizard's own dialog.
constexpr int kTitleId = 1037;
constexpr int kSubtitleId = 1038;
constexpr int kHeaderPictureId = 1046;
// The wizard's Next button.
constexpr int kNextId = IDOK;
// The finish page's picture, title and text, numbered as nsDialogs numbers the
// controls it creates, in the order the Modern UI creates them.
constexpr int kFinishPictureId = 1200;
constexpr int kFinishTitleId = 1201;
constexpr int kFinishTextId = 1202;
// The text of a message box, as Wine's user32 numbers it.
constexpr int kMessageBoxTextId = 0xFFFF;

std::string Utf8(const std::wstring& text) {
    if (text.empty()) {
        return {};
    }
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                          nullptr, nullptr);
    return out;
}

std::string Quote(const std::wstring& text) {
    return zmi::report::JsonText(Utf8(text));
}

std::wstring TextOf(HWND hwnd) {
    if (!hwnd) {
        return {};
    }
    std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(
        static_cast<size_t>(::GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::wstring ClassOf(HWND hwnd) {
    wchar_t name[64] = {};
    ::GetClassNameW(hwnd, name, 64);
    return name;
}

int Fail(const std::string& why) {
    std::printf("{\"error\": %s}\n", zmi::report::JsonText(why).c_str());
    return 1;
}

// Polls until found() gives a window, for at most the given time.
template <typename Find>
HWND WaitFor(Find found, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (HWND hwnd = found()) {
            return hwnd;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// The wizard: a visible dialog with the Modern UI's page title.
BOOL CALLBACK IsWizard(HWND hwnd, LPARAM param) {
    if (::IsWindowVisible(hwnd) && ClassOf(hwnd) == L"#32770" && ::GetDlgItem(hwnd, kTitleId)) {
        *reinterpret_cast<HWND*>(param) = hwnd;
        return FALSE;
    }
    return TRUE;
}

HWND FindWizard() {
    HWND found = nullptr;
    ::EnumWindows(IsWizard, reinterpret_cast<LPARAM>(&found));
    return found;
}

struct ChildSearch {
    const wchar_t* class_name;
    HWND found;
};

BOOL CALLBACK IsChildOfClass(HWND hwnd, LPARAM param) {
    auto& search = *reinterpret_cast<ChildSearch*>(param);
    if (ClassOf(hwnd) == search.class_name) {
        search.found = hwnd;
        return FALSE;
    }
    return TRUE;
}

HWND FindChild(HWND parent, const wchar_t* class_name) {
    ChildSearch search{class_name, nullptr};
    ::EnumChildWindows(parent, IsChildOfClass, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

struct BoxSearch {
    HWND owner;
    HWND box;
};

// A message box: a visible dialog that the wizard owns.
BOOL CALLBACK IsBoxOfOwner(HWND hwnd, LPARAM param) {
    auto& search = *reinterpret_cast<BoxSearch*>(param);
    if (::IsWindowVisible(hwnd) && ClassOf(hwnd) == L"#32770" &&
        ::GetWindow(hwnd, GW_OWNER) == search.owner) {
        search.box = hwnd;
        return FALSE;
    }
    return TRUE;
}

// Memory in another process, freed again.
class RemoteBuffer {
public:
    RemoteBuffer(HANDLE process, size_t size)
        : process_(process),
          address_(::VirtualAllocEx(process, nullptr, size, MEM_COMMIT, PAGE_READWRITE)) {}
    ~RemoteBuffer() {
        if (address_) {
            ::VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
        }
    }
    RemoteBuffer(const RemoteBuffer&) = delete;
    RemoteBuffer& operator=(const RemoteBuffer&) = delete;
    char* get() const { return static_cast<char*>(address_); }

private:
    HANDLE process_;
    void* address_;
};

struct Handle {
    HANDLE value;
    ~Handle() {
        if (value) {
            ::CloseHandle(value);
        }
    }
};

// Every item's text of a tree view in another process, depth first.
bool TreeItems(HWND tree, std::vector<std::wstring>& items) {
    DWORD pid = 0;
    ::GetWindowThreadProcessId(tree, &pid);
    const Handle process{
        ::OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid)};
    if (!process.value) {
        return false;
    }
    constexpr int kChars = 512;
    const RemoteBuffer remote(process.value, sizeof(TVITEMW) + kChars * sizeof(wchar_t));
    if (!remote.get()) {
        return false;
    }
    auto next = [tree](HTREEITEM item, WPARAM how) {
        return reinterpret_cast<HTREEITEM>(
            ::SendMessageW(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(item)));
    };
    std::vector<HTREEITEM> pending{next(nullptr, TVGN_ROOT)};
    while (!pending.empty()) {
        HTREEITEM item = pending.back();
        pending.pop_back();
        if (!item) {
            continue;
        }
        TVITEMW query{};
        query.mask = TVIF_TEXT;
        query.hItem = item;
        query.pszText = reinterpret_cast<wchar_t*>(remote.get() + sizeof(TVITEMW));
        query.cchTextMax = kChars;
        std::wstring text(kChars, L'\0');
        if (!::WriteProcessMemory(process.value, remote.get(), &query, sizeof query, nullptr) ||
            !::SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(remote.get())) ||
            !::ReadProcessMemory(process.value, remote.get() + sizeof(TVITEMW), text.data(),
                                 kChars * sizeof(wchar_t), nullptr)) {
            return false;
        }
        text.resize(text.find(L'\0') == std::wstring::npos ? text.size() : text.find(L'\0'));
        items.push_back(text);
        pending.push_back(next(item, TVGN_NEXT));
        pending.push_back(next(item, TVGN_CHILD));
    }
    return true;
}

// [left, top, width, height] of a visible window on the screen; zeros if it is not.
std::string ScreenRect(HWND hwnd) {
    RECT rect{};
    if (hwnd && ::IsWindowVisible(hwnd)) {
        ::GetWindowRect(hwnd, &rect);
    }
    char out[96];
    std::snprintf(out, sizeof out, "[%ld, %ld, %ld, %ld]", rect.left, rect.top,
                  rect.right - rect.left, rect.bottom - rect.top);
    return out;
}

int Look(std::chrono::milliseconds timeout) {
    // The page is there once its title is set.
    HWND wizard = WaitFor(
        [] {
            HWND w = FindWizard();
            return w && !TextOf(::GetDlgItem(w, kTitleId)).empty() ? w : nullptr;
        },
        timeout);
    if (!wizard) {
        return Fail("no installer's wizard with a page title came");
    }
    // Items are added as the page is shown; wait for them a little.
    std::vector<std::wstring> items;
    WaitFor(
        [&] {
            items.clear();
            HWND tree = FindChild(wizard, L"SysTreeView32");
            return tree && TreeItems(tree, items) && !items.empty() ? tree : nullptr;
        },
        std::chrono::milliseconds(2000));
    std::string list;
    for (const auto& item : items) {
        list += (list.empty() ? "" : ", ") + Quote(item);
    }
    std::printf(
        "{\"caption\": %s, \"title\": %s, \"subtitle\": %s, \"components\": [%s], "
        "\"header_picture\": %s}\n",
        Quote(TextOf(wizard)).c_str(), Quote(TextOf(::GetDlgItem(wizard, kTitleId))).c_str(),
        Quote(TextOf(::GetDlgItem(wizard, kSubtitleId))).c_str(), list.c_str(),
        ScreenRect(::GetDlgItem(wizard, kHeaderPictureId)).c_str());
    return 0;
}

int Quit(std::chrono::milliseconds timeout) {
    HWND wizard = FindWizard();
    if (!wizard) {
        return Fail("no installer's wizard to quit");
    }
    // Posted: the box it opens is modal.
    ::PostMessageW(wizard, WM_COMMAND, IDCANCEL, 0);
    HWND box = WaitFor(
        [wizard]() -> HWND {
            if (!::IsWindow(wizard)) {
                // Gone without asking: a wizard that does not ask. Nothing to find.
                return HWND_MESSAGE;
            }
            BoxSearch search{wizard, nullptr};
            ::EnumWindows(IsBoxOfOwner, reinterpret_cast<LPARAM>(&search));
            return search.box;
        },
        timeout);
    if (!box) {
        return Fail("the wizard neither asked nor closed");
    }
    if (box == HWND_MESSAGE) {
        std::printf("{\"asked\": null}\n");
        return 0;
    }
    const std::wstring asked = TextOf(::GetDlgItem(box, kMessageBoxTextId));
    ::PostMessageW(box, WM_COMMAND, IDYES, 0);
    if (!WaitFor([wizard]() -> HWND { return ::IsWindow(wizard) ? nullptr : HWND_MESSAGE; },
                 timeout)) {
        return Fail("the wizard stayed after Yes");
    }
    std::printf("{\"asked\": %s}\n", Quote(asked).c_str());
    return 0;
}

// The page shown: the visible dialog among the wizard's own children.
HWND PageOf(HWND wizard) {
    for (HWND child = ::GetWindow(wizard, GW_CHILD); child;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (::IsWindowVisible(child) && ClassOf(child) == L"#32770") {
            return child;
        }
    }
    return nullptr;
}

int Finish(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    HWND wizard = WaitFor(FindWizard, timeout);
    if (!wizard) {
        return Fail("no installer's wizard to go through came");
    }
    // The title of the page Next was last pressed on: a new page's dialog may get the
    // handle of the one before.
    std::wstring pressed_on;
    for (;;) {
        if (!::IsWindow(wizard)) {
            return Fail("the wizard closed before its finish page");
        }
        HWND page = PageOf(wizard);
        if (page && ::GetDlgItem(page, kFinishTitleId)) {
            std::printf("{\"title\": %s, \"text\": %s, \"picture\": %s}\n",
                        Quote(TextOf(::GetDlgItem(page, kFinishTitleId))).c_str(),
                        Quote(TextOf(::GetDlgItem(page, kFinishTextId))).c_str(),
                        ScreenRect(::GetDlgItem(page, kFinishPictureId)).c_str());
            return 0;
        }
        // Next once per page, when it may be pressed. The files' page, with its
        // progress bar, goes on by itself once it is done: Next pressed then too
        // would press Finish as well.
        const std::wstring title = TextOf(::GetDlgItem(wizard, kTitleId));
        HWND next = ::GetDlgItem(wizard, kNextId);
        if (page && !FindChild(page, L"msctls_progress32") && !title.empty() &&
            title != pressed_on && next && ::IsWindowEnabled(next)) {
            ::PostMessageW(wizard, WM_COMMAND, kNextId, 0);
            pressed_on = title;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return Fail("no finish page came");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

int Close(std::chrono::milliseconds timeout) {
    HWND wizard = FindWizard();
    if (!wizard) {
        return Fail("no installer's wizard to close");
    }
    ::PostMessageW(wizard, WM_COMMAND, kNextId, 0);
    if (!WaitFor([wizard]() -> HWND { return ::IsWindow(wizard) ? nullptr : HWND_MESSAGE; },
                 timeout)) {
        return Fail("the wizard stayed after Finish");
    }
    std::printf("{\"closed\": true}\n");
    return 0;
}

// A message box on its own: a visible top-level dialog with a message box's text
// and no owner.
BOOL CALLBACK IsLoneBox(HWND hwnd, LPARAM param) {
    if (::IsWindowVisible(hwnd) && ClassOf(hwnd) == L"#32770" && !::GetWindow(hwnd, GW_OWNER) &&
        ::GetDlgItem(hwnd, kMessageBoxTextId) && !::GetDlgItem(hwnd, kTitleId)) {
        *reinterpret_cast<HWND*>(param) = hwnd;
        return FALSE;
    }
    return TRUE;
}

int Box(std::chrono::milliseconds timeout) {
    HWND box = WaitFor(
        [] {
            HWND found = nullptr;
            ::EnumWindows(IsLoneBox, reinterpret_cast<LPARAM>(&found));
            return found;
        },
        timeout);
    if (!box) {
        return Fail("no message box came");
    }
    const std::wstring caption = TextOf(box);
    const std::wstring text = TextOf(::GetDlgItem(box, kMessageBoxTextId));
    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    if (!WaitFor([box]() -> HWND { return ::IsWindow(box) ? nullptr : HWND_MESSAGE; }, timeout)) {
        return Fail("the message box stayed after OK");
    }
    std::printf("{\"caption\": %s, \"text\": %s}\n", Quote(caption).c_str(), Quote(text).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc >= 2 ? argv[1] : "";
    const int seconds = argc >= 3 ? std::atoi(argv[2]) : command == "finish" ? 120 : 60;
    const std::chrono::milliseconds timeout(seconds * 1000);
    int (*const run)(std::chrono::milliseconds) = command == "look"     ? Look
                                                  : command == "quit"   ? Quit
                                                  : command == "finish" ? Finish
                                                  : command == "close"  ? Close
                                                  : command == "box"    ? Box
                                                                        : nullptr;
    if (argc > 3 || !run) {
        std::fputs("usage: setup_window look|quit|finish|close|box [SECONDS]\n", stderr);
        return 2;
    }
    const int status = run(timeout);
    std::fflush(stdout);
    return status;
}
