// Our platform layer as the page uses it, in the module's test program: the
// copy to the clipboard with each of its system calls failing in turn, and
// forms built from small layouts of their own.
#include "win/clipboard.h"
#include "win/form.h"
#include "win/handles.h"
#include "zip/errors.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace zmi::win {
namespace {

// A hidden top-level window: the clipboard's owner, the forms' parent.
Window HiddenWindow() {
    Window window(::CreateWindowExA(0, "STATIC", "platform test", WS_POPUP, 0, 0, 400, 300, nullptr,
                                    nullptr, ::GetModuleHandleA(nullptr), nullptr));
    // A fatal ASSERT needs a function returning void, so a failed creation is only recorded and
    // the empty window still goes back to the test.
    EXPECT_TRUE(window);
    return window;
}

// --- The clipboard -------------------------------------------------------------

std::string TextIn(HGLOBAL memory) {
    const char* p = static_cast<const char*>(::GlobalLock(memory));
    if (!p) return "(not readable)";
    // GlobalSize may exceed the size asked for, and a block may lack its null: the text ends at
    // whichever comes first.
    std::string text(p, strnlen(p, ::GlobalSize(memory)));
    ::GlobalUnlock(memory);
    return text;
}

// The system's calls, recorded in order; the one named fails instead.
class ScriptedClipboard final : public ClipboardCalls {
public:
    // An empty name equals none of the recorded ones, so each call then goes through to the
    // system.
    explicit ScriptedClipboard(std::string failing) : failing_(std::move(failing)) {}

    HGLOBAL Alloc(SIZE_T size) const override {
        if (Fails("Alloc")) return nullptr;
        return memory_ = ClipboardCalls::Alloc(size);
    }
    void* Lock(HGLOBAL memory) const override {
        // A scripted failure never locks the block, so the copy must free it without an Unlock, as
        // the Lock case below expects.
        return Fails("Lock") ? nullptr : ClipboardCalls::Lock(memory);
    }
    void Unlock(HGLOBAL memory) const override {
        // Unlock, Free and Close return nothing that could fail, so they are recorded and passed
        // on whatever failing_ says.
        calls_.push_back("Unlock");
        ClipboardCalls::Unlock(memory);
    }
    void Free(HGLOBAL memory) const override {
        calls_.push_back("Free");
        ClipboardCalls::Free(memory);
    }
    // Fails comes first, so the attempt is recorded and a scripted failure leaves the real
    // clipboard unopened; no Close is then due.
    bool Open(HWND owner) const override { return !Fails("Open") && ClipboardCalls::Open(owner); }
    bool Empty() const override {
        // What the text's memory holds at the moment the clipboard's content goes.
        textWhenEmptied_ = TextIn(memory_);
        return !Fails("Empty") && ClipboardCalls::Empty();
    }
    // Once the system accepts the block it owns it, and the caller must not free it. A scripted
    // refusal never hands it over, so freeing stays the caller's task.
    bool SetData(UINT format, HGLOBAL memory) const override {
        return !Fails("SetData") && ClipboardCalls::SetData(format, memory);
    }
    void Close() const override {
        calls_.push_back("Close");
        ClipboardCalls::Close();
    }

    const std::vector<std::string>& calls() const { return calls_; }
    const std::optional<std::string>& textWhenEmptied() const { return textWhenEmptied_; }

private:
    bool Fails(const char* call) const {
        calls_.push_back(call);
        return failing_ == call;
    }

    std::string failing_;
    mutable std::vector<std::string> calls_;
    mutable HGLOBAL memory_ = nullptr;
    // Without a value, Empty was never reached, as when Alloc, Lock or Open fails; that differs
    // from an empty text.
    mutable std::optional<std::string> textWhenEmptied_;
};

// Gives the clipboard a known content straight through the system, so none of this is recorded. A
// failing ASSERT leaves only this function: the test itself goes on.
void PutOnClipboard(HWND owner, const std::string& text) {
    ASSERT_TRUE(::OpenClipboard(owner));
    ::EmptyClipboard();
    // CF_TEXT ends with a null, hence one byte more than the text: "held before" takes 12. The
    // clipboard wants moveable memory.
    HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    std::memcpy(::GlobalLock(memory), text.c_str(), text.size() + 1);
    ::GlobalUnlock(memory);
    if (!::SetClipboardData(CF_TEXT, memory)) ::GlobalFree(memory);
    ::CloseClipboard();
}

// The clipboard's CF_TEXT, or nothing when it holds none.
std::optional<std::string> ClipboardText(HWND owner) {
    // The marker keeps a clipboard that another program holds open from passing for one without
    // text, which is what the SetData case expects.
    if (!::OpenClipboard(owner)) return "(cannot open the clipboard)";
    std::optional<std::string> text;
    // The block belongs to the clipboard: its text is copied while the clipboard is open, and the
    // block is not freed.
    if (const HANDLE data = ::GetClipboardData(CF_TEXT)) text = TextIn(data);
    ::CloseClipboard();
    return text;
}

struct CopyCase {
    const char* failing;  // the call that fails; empty: none
    const char* message;  // the failure raised; null: none
    std::vector<std::string> calls;
    std::optional<std::string> clipboardAfter;
};

// Each round fills the clipboard, copies through the script, then compares the failure raised, the
// exact calls and what the clipboard holds afterwards. Comparing the whole sequence catches a
// block never freed or freed twice, and a clipboard left open.
TEST(Clipboard, CopyMakesItsTextFirstAndReportsEveryFailure) {
    const std::string kBefore = "held before", kText = "mp_copied";
    const std::vector<CopyCase> cases = {
        {"", nullptr, {"Alloc", "Lock", "Unlock", "Open", "Empty", "SetData", "Close"}, kText},
        // Nothing is opened for a text that cannot be made: the clipboard stays.
        {"Alloc", "Out of memory", {"Alloc"}, kBefore},
        {"Lock", "Cannot lock clipboard data", {"Alloc", "Lock", "Free"}, kBefore},
        {"Open", "Cannot open clipboard", {"Alloc", "Lock", "Unlock", "Open", "Free"}, kBefore},
        {"Empty",
         "Cannot empty clipboard",
         {"Alloc", "Lock", "Unlock", "Open", "Empty", "Close", "Free"},
         kBefore},
        // Emptied, then refused: the memory is still ours, and freed.
        {"SetData",
         "Cannot set clipboard data",
         {"Alloc", "Lock", "Unlock", "Open", "Empty", "SetData", "Close", "Free"},
         std::nullopt},
    };
    const Window owner = HiddenWindow();
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(std::string("failing: ") + (*c.failing ? c.failing : "none"));
        // Filled anew each round, since a case may change it: the first leaves "mp_copied", and
        // the Alloc case would otherwise not find "held before".
        PutOnClipboard(owner.get(), kBefore);
        const ScriptedClipboard calls(c.failing);
        // Stays without a value when nothing is thrown, so one comparison covers a missing
        // failure, an unexpected one and a wrong message.
        std::optional<std::string> raised;
        try {
            SetClipboardText(owner.get(), kText, calls);
        } catch (const Exception& e) {
            raised = e.what();
        }
        EXPECT_EQ(raised, c.message ? std::optional<std::string>(c.message) : std::nullopt);
        EXPECT_EQ(calls.calls(), c.calls);
        // The text was in its memory before the clipboard lost what it held.
        if (calls.textWhenEmptied()) {
            EXPECT_EQ(*calls.textWhenEmptied(), kText);
        }
        EXPECT_EQ(ClipboardText(owner.get()), c.clipboardAfter);
    }
}

// --- Forms from layouts of their own ---------------------------------------------

class TestForm final : public Form {
public:
    using Form::Form;
};

// The layout only views the controls, so the caller's array must outlive it and any form that
// reads it.
FormLayout Layout(std::span<const ControlLayout> controls, std::string_view activeControl = {}) {
    return {.clientWidth = 300,
            .clientHeight = 200,
            .fontName = "MS Shell Dlg 2",
            .fontHeight = -11,
            .showHint = false,
            .activeControl = activeControl,
            .drawXPBackground = false,
            .onCreate = {},
            .controls = controls};
}

// The list's items take the height the layout gives them, whatever the font's.
TEST(Form, ComboBoxItemsHaveTheLayoutsHeight) {
    const Window parent = HiddenWindow();
    // One height below the 11 of the layout's font and two above it: a list sized by its font
    // could not match all three.
    for (const int height : {9, 13, 24}) {
        SCOPED_TRACE("item height " + std::to_string(height));
        const std::array controls = {ControlLayout{.name = "list",
                                                   .kind = ControlKind::ComboBox,
                                                   .left = 10,
                                                   .top = 10,
                                                   .width = 150,
                                                   .height = 21,
                                                   .tabOrder = 0,
                                                   .tabStop = true,
                                                   .itemHeight = height}};
        const FormLayout layout = Layout(controls);
        TestForm form(layout, parent.get(), ::GetModuleHandleA(nullptr));
        // Index 0 asks for the height of the list's items; -1 would give that of the selection
        // field. The answer is in pixels, hence the scaled height.
        EXPECT_EQ(::SendMessageA(form.Find("list").hwnd(), CB_GETITEMHEIGHT, 0, 0),
                  form.Scale(height));
    }
}

// Where siblings overlap, what shows is the one higher in the z-order.
std::vector<std::string> TopFirst(const Form& form, HWND parent) {
    // GW_CHILD gives the topmost child and GW_HWNDNEXT the one below it, so names come out from
    // top to bottom, direct children only. A control's identifier is kFirstControlId plus its
    // index in the layout: "b", at index 1 in the test below, has kFirstControlId + 1.
    std::vector<std::string> names;
    for (HWND h = ::GetWindow(parent, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT))
        for (const ControlLayout& c : form.layout().controls)
            if (::GetDlgCtrlID(h) == kFirstControlId + (&c - form.layout().controls.data()))
                names.emplace_back(c.name);
    return names;
}

// Windowed controls over plain ones; of the plain ones of a parent, each is
// drawn over those created before it.
TEST(Form, PlainControlsAreDrawnInCreationOrder) {
    const Window parent = HiddenWindow();
    // All labels get the same rectangle, so those of one parent cover each other fully and only
    // the z-order decides which one shows.
    constexpr auto Label = [](const char* name, const char* in) {
        return ControlLayout{.name = name,
                             .kind = ControlKind::Label,
                             .parent = in,
                             .left = 5,
                             .top = 5,
                             .width = 50,
                             .height = 13,
                             .caption = name};
    };
    const std::array controls = {
        Label("a", ""),
        Label("b", ""),
        ControlLayout{.name = "panel",
                      .kind = ControlKind::Panel,
                      .left = 0,
                      .top = 0,
                      .width = 200,
                      .height = 100,
                      .tabOrder = 1},
        Label("c", "panel"),
        ControlLayout{.name = "button",
                      .kind = ControlKind::Button,
                      .parent = "panel",
                      .left = 5,
                      .top = 5,
                      .width = 50,
                      .height = 20,
                      .tabOrder = 0},
        Label("d", "panel"),
        ControlLayout{.name = "list",
                      .kind = ControlKind::ComboBox,
                      .left = 5,
                      .top = 5,
                      .width = 50,
                      .height = 21,
                      .tabOrder = 0},
        Label("e", ""),
    };
    const FormLayout layout = Layout(controls);
    TestForm form(layout, parent.get(), ::GetModuleHandleA(nullptr));
    // "e" is created last of all, yet it must lie below both windowed controls while still
    // covering "b" and "a".
    EXPECT_EQ(TopFirst(form, form.hwnd()),
              (std::vector<std::string>{"list", "panel", "e", "b", "a"}));
    // The button is created between "c" and "d" and must still end up above both.
    EXPECT_EQ(TopFirst(form, form.Find("panel").hwnd()),
              (std::vector<std::string>{"button", "d", "c"}));
}

// The initially focused control takes the focus only where it can be seen.
TEST(Form, ActiveControlIsFocusedWhenShown) {
    const Window parent = HiddenWindow();
    struct Case {
        bool listShown, panelShown, focused;
    };
    // In the third case the list itself is marked visible but its panel is not: a check of the
    // list's own flag alone would fail here.
    for (const Case c :
         {Case{true, true, true}, Case{false, true, false}, Case{true, false, false}}) {
        SCOPED_TRACE("list " + std::to_string(c.listShown) + ", panel " +
                     std::to_string(c.panelShown));
        const std::array controls = {
            ControlLayout{.name = "panel",
                          .kind = ControlKind::Panel,
                          .left = 0,
                          .top = 0,
                          .width = 300,
                          .height = 100,
                          .visible = c.panelShown,
                          .tabOrder = 1},
            ControlLayout{.name = "list",
                          .kind = ControlKind::ComboBox,
                          .parent = "panel",
                          .left = 10,
                          .top = 10,
                          .width = 150,
                          .height = 21,
                          .visible = c.listShown,
                          .tabOrder = 0,
                          .tabStop = true},
        };
        const FormLayout layout = Layout(controls, "list");
        TestForm form(layout, parent.get(), ::GetModuleHandleA(nullptr));
        ::SetFocus(parent.get());
        // The focus has just been put on the parent, so finding it on the list shows that this
        // call moved it.
        form.FocusActiveControl();
        EXPECT_EQ(::GetFocus() == form.Find("list").hwnd(), c.focused);
    }
}

}  // namespace
}  // namespace zmi::win
