// A form built from its layout table: a child dialog of the window that hosts
// it, holding real windows of the standard classes (static controls for
// labels, images and bevels, a combo box, a button) so that screen readers and
// UI automation can read it. Subclasses add the event handlers that the
// layout binds.
#pragma once

#include "win/handles.h"
#include "win/layout.h"
#include "win/picture.h"

#include <concepts>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zmi::win {

class Form;

class Control {
public:
    Control(Form& form, const ControlLayout& layout) : form_(form), layout_(layout) {}
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    const ControlLayout& layout() const { return layout_; }
    HWND hwnd() const { return hwnd_; }

    // Texts of the archive come as 8-bit ANSI text, ours wide.
    void SetCaption(std::string_view text);
    void SetCaption(std::wstring_view text);
    std::string Caption() const;
    std::wstring Text() const;
    void SetVisible(bool visible);
    bool Visible() const;
    // In pixels at 96 dots per inch, like the layout.
    void SetHeight(int height);
    // In the screen's pixels: what a picture made for the control is made to.
    SIZE ClientSize() const;
    // The hint shown where the pointer rests on the control, set at run time.
    void SetHint(std::string_view text);
    void SetHint(std::wstring_view text);

    // Where the control is in its parent's client area, in the screen's
    // pixels; a combo box's window includes its list.
    RECT Bounds() const;
    void Place(int left, int top, int width, int height);
    // The size of the text the window holds as the control draws it in its
    // font: on one line when wrapWidth is 0, else broken between words into
    // lines of that width (a word wider stays whole). A button's
    // accelerator marker takes no room; a label's ampersands are drawn.
    SIZE TextExtent(int wrapWidth) const;

    // Images: the picture drawn; assigning copies it.
    void SetPicture(const Picture& picture);
    const Picture& picture() const { return picture_; }

    // Combo boxes. Selecting by program raises no change event.
    void AddItem(std::string_view text);
    void SetItemIndex(int index);
    int ItemIndex() const;

private:
    friend class Form;
    void FitToContent();

    Form& form_;
    const ControlLayout& layout_;
    HWND hwnd_ = nullptr;
    Control* parent_ = nullptr;  // the panel that holds it, if any
    Picture picture_;
    bool hasTool_ = false;  // known to the form's tooltip
    // Distances kept to the parent's right and bottom edges, for anchors.
    int rightMargin_ = 0;
    int bottomMargin_ = 0;
};

class Form {
public:
    Form(const FormLayout& layout, HWND parent, HMODULE resources);
    virtual ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    HWND hwnd() const { return window_.get(); }
    HMODULE resources() const { return resources_; }
    const FormLayout& layout() const { return layout_; }
    // The control at that index of the layout's table.
    Control& control(std::size_t index) { return *controls_.at(index); }
    Control& Find(std::string_view name);

    // The creation handler, with any exception reported in the error box.
    void RunCreate();
    // Placed at the top-left of its parent with the parent's client size, and shown.
    void Embed();
    // The keyboard focus to the layout's initially focused control, when it is shown.
    void FocusActiveControl();
    void FitParent();

    // The host asks the form to paint its background with the visual style's tab body.
    void SetThemedBackground(bool themed) { themedBackground_ = themed; }

    int Scale(int pixels96) const;
    int Dpi() const { return dpi_; }

private:
    friend class Control;
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    HWND CreateContainer(HWND parent, int x, int y, int width, int height);
    void CreateControl(Control& control);
    void ArrangeZOrder();
    void ApplyAnchors();
    bool HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    void PaintBackground(HWND hwnd, HDC dc);
    void DrawItem(const DRAWITEMSTRUCT& item);
    void Fire(Handler handler);
    void AlignChildren(Control& panel);
    void SetTool(Control& control, const std::wstring& text);
    Control* ByWindow(HWND hwnd);

    const FormLayout& layout_;
    HMODULE resources_;
    int dpi_ = 96;
    Font font_;
    Window window_;
    Window tooltip_;
    std::vector<std::unique_ptr<Control>> controls_;
    bool themedBackground_ = false;
};

// A member function of the form class as a handler in that class's layout.
// The form layer calls it on the form built from the layout, which only that
// class's constructor builds: so the form is one of that class.
template <typename>
struct HandlerClass;
template <typename F>
struct HandlerClass<void (F::*)()> {
    using type = F;
};
template <auto handler, typename F = typename HandlerClass<decltype(handler)>::type>
requires std::derived_from<F, Form>
inline constexpr Handler Bind = [](Form& form) { (static_cast<F&>(form).*handler)(); };

// The object a dialog procedure serves: its dialog is made with the object's
// address as the creation parameter, which WM_INITDIALOG brings and DWLP_USER
// keeps. Null for WM_INITDIALOG itself, before it, and once unhooked.
template <typename T>
T* DialogObject(HWND hwnd, UINT message, LPARAM lParam) {
    if (message != WM_INITDIALOG) return reinterpret_cast<T*>(::GetWindowLongPtrW(hwnd, DWLP_USER));
    ::SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    return nullptr;
}

// What a dialog procedure returns for a message its object handled with
// this result: most results go through DWLP_MSGRESULT, the colour messages'
// brushes are returned themselves.
INT_PTR DialogAnswer(HWND hwnd, UINT message, LRESULT result);

// The error box of a failure that reached a handler: stop icon, OK, no owner;
// the message as ErrorText (win/text.h) gives it; the host program's name as
// caption. The message of an exception comes as ANSI text, ours wide.
void ShowErrorBox(std::string_view message);
void ShowErrorBox(std::wstring_view message);
std::string HostProgramName();

}  // namespace zmi::win
