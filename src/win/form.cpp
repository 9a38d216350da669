#include "win/form.h"

#include "mapinfo/strings.h"
#include "win/resources.h"
#include "win/text.h"
#include "win/theme.h"

#include <commctrl.h>

#include <algorithm>
#include <stdexcept>

namespace zmi::win {
namespace {

// The theme part of a tab control's body, the background of property pages.
constexpr int kTabBody = 10;

// An empty child dialog: the system's dialog class gives containers the
// keyboard handling of dialogs without a window class of our own, which a
// library could not unregister safely when it is unloaded.
struct alignas(4) EmptyDialog {
    DLGTEMPLATE dialog;
    WORD menu, windowClass, title;
};

}  // namespace

// --- Control ----------------------------------------------------------------

void Control::SetCaption(std::string_view text) {
    SetCaption(WideFromAnsi(text));
}

void Control::SetCaption(std::wstring_view text) {
    ::SetWindowTextW(hwnd_, std::wstring(text).c_str());
    if (layout_.kind == ControlKind::Label) FitToContent();
}

std::string Control::Caption() const {
    std::string text(static_cast<std::size_t>(::GetWindowTextLengthA(hwnd_)) + 1, '\0');
    text.resize(static_cast<std::size_t>(
        ::GetWindowTextA(hwnd_, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::wstring Control::Text() const {
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(hwnd_)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        ::GetWindowTextW(hwnd_, text.data(), static_cast<int>(text.size()))));
    return text;
}

void Control::SetVisible(bool visible) {
    ::ShowWindow(hwnd_, visible ? SW_SHOWNA : SW_HIDE);
}

bool Control::Visible() const {
    return (::GetWindowLongA(hwnd_, GWL_STYLE) & WS_VISIBLE) != 0;
}

void Control::SetHeight(int height) {
    RECT r{};
    ::GetWindowRect(hwnd_, &r);
    ::SetWindowPos(hwnd_, nullptr, 0, 0, r.right - r.left, form_.Scale(height),
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (layout_.kind == ControlKind::Panel) form_.AlignChildren(*this);
}

SIZE Control::ClientSize() const {
    RECT r{};
    ::GetClientRect(hwnd_, &r);
    return {r.right - r.left, r.bottom - r.top};
}

void Control::SetHint(std::string_view text) {
    SetHint(WideFromAnsi(text));
}

void Control::SetHint(std::wstring_view text) {
    form_.SetTool(*this, std::wstring(text));
}

RECT Control::Bounds() const {
    RECT r{};
    ::GetWindowRect(hwnd_, &r);
    ::MapWindowPoints(nullptr, ::GetParent(hwnd_), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

void Control::Place(int left, int top, int width, int height) {
    ::SetWindowPos(hwnd_, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

SIZE Control::TextExtent(int wrapWidth) const {
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(hwnd_)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        ::GetWindowTextW(hwnd_, text.data(), static_cast<int>(text.size()))));
    WindowDC dc(hwnd_);
    Selection font(dc.get(), reinterpret_cast<HGDIOBJ>(::SendMessageW(hwnd_, WM_GETFONT, 0, 0)));
    RECT box{0, 0, wrapWidth, 0};
    const UINT format = DT_CALCRECT | (wrapWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE) |
                        (layout_.kind == ControlKind::Button ? 0 : DT_NOPREFIX);
    // An empty text still takes a line, as FitToContent sizes it.
    ::DrawTextW(dc.get(), text.empty() ? L" " : text.c_str(), -1, &box, format);
    return {text.empty() ? 0 : box.right, box.bottom};
}

void Control::SetPicture(const Picture& picture) {
    picture_ = picture;
    if (layout_.autoSize) FitToContent();
    ::InvalidateRect(hwnd_, nullptr, TRUE);
}

void Control::AddItem(std::string_view text) {
    ::SendMessageW(hwnd_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(WideFromAnsi(text).c_str()));
}

void Control::SetItemIndex(int index) {
    ::SendMessageA(hwnd_, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

int Control::ItemIndex() const {
    return static_cast<int>(::SendMessageA(hwnd_, CB_GETCURSEL, 0, 0));
}

void Control::FitToContent() {
    RECT r{};
    ::GetWindowRect(hwnd_, &r);
    int width = r.right - r.left;
    int height = r.bottom - r.top;
    if (layout_.kind == ControlKind::Label && layout_.autoSize) {
        WindowDC dc(hwnd_);
        Selection font(dc.get(),
                       reinterpret_cast<HGDIOBJ>(::SendMessageA(hwnd_, WM_GETFONT, 0, 0)));
        const std::wstring text = Text();
        RECT box{0, 0, layout_.wordWrap ? width : 0, 0};
        UINT format = DT_CALCRECT | DT_NOPREFIX | (layout_.wordWrap ? DT_WORDBREAK : DT_SINGLELINE);
        // An empty caption still takes a line, as the designer shows it.
        ::DrawTextW(dc.get(), text.empty() ? L" " : text.c_str(), -1, &box, format);
        if (!layout_.wordWrap) width = text.empty() ? 0 : box.right;
        height = box.bottom;
    } else if (layout_.kind == ControlKind::Image && !picture_.empty()) {
        width = form_.Scale(picture_.width());
        height = form_.Scale(picture_.height());
    }
    ::SetWindowPos(hwnd_, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// --- Form -------------------------------------------------------------------

Form::Form(const FormLayout& layout, HWND parent, HMODULE resources)
    : layout_(layout), resources_(resources) {
    {
        WindowDC screen(nullptr);
        dpi_ = ::GetDeviceCaps(screen.get(), LOGPIXELSY);
        if (dpi_ <= 0) dpi_ = 96;
    }
    INITCOMMONCONTROLSEX classes{sizeof classes, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&classes);

    font_.reset(::CreateFontA(Scale(layout.fontHeight), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                              DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                              DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                              std::string(layout.fontName).c_str()));
    window_.reset(
        CreateContainer(parent, 0, 0, Scale(layout.clientWidth), Scale(layout.clientHeight)));
    if (!window_) throw std::runtime_error("Cannot create the page window");

    for (const ControlLayout& c : layout.controls)
        controls_.push_back(std::make_unique<Control>(*this, c));
    for (auto& control : controls_) CreateControl(*control);
    ArrangeZOrder();
}

Form::~Form() {
    // No message may reach this object while its windows go.
    for (auto& control : controls_)
        if (control->layout().kind == ControlKind::Panel)
            ::SetWindowLongPtrA(control->hwnd(), DWLP_USER, 0);
    if (window_) ::SetWindowLongPtrA(window_.get(), DWLP_USER, 0);
    tooltip_.reset();
    window_.reset();
}

int Form::Scale(int pixels96) const {
    return ::MulDiv(pixels96, dpi_, 96);
}

Control& Form::Find(std::string_view name) {
    for (auto& control : controls_)
        if (control->layout().name == name) return *control;
    throw std::logic_error("no control " + std::string(name) + " in the layout");
}

Control* Form::ByWindow(HWND hwnd) {
    for (auto& control : controls_)
        if (control->hwnd() == hwnd) return control.get();
    return nullptr;
}

HWND Form::CreateContainer(HWND parent, int x, int y, int width, int height) {
    EmptyDialog empty{};
    empty.dialog.style = WS_CHILD | WS_CLIPSIBLINGS | DS_CONTROL;
    empty.dialog.dwExtendedStyle = WS_EX_CONTROLPARENT;
    const HWND hwnd = ::CreateDialogIndirectParamA(resources_, &empty.dialog, parent, &DialogProc,
                                                   reinterpret_cast<LPARAM>(this));
    if (hwnd) ::SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    return hwnd;
}

void Form::CreateControl(Control& control) {
    const ControlLayout& s = control.layout();
    HWND parent = window_.get();
    if (!s.parent.empty()) {
        control.parent_ = &Find(s.parent);
        parent = control.parent_->hwnd();
    }
    const int x = Scale(s.left), y = Scale(s.top), w = Scale(s.width), h = Scale(s.height);
    const HMENU id = reinterpret_cast<HMENU>(
        static_cast<INT_PTR>(kFirstControlId + (&s - layout_.controls.data())));
    // Siblings higher in the z-order are not painted over, so what shows
    // where controls overlap is what takes the mouse there: the windowed ones.
    DWORD style =
        WS_CHILD | WS_CLIPSIBLINGS | (s.visible ? WS_VISIBLE : 0) | (s.tabStop ? WS_TABSTOP : 0);
    const std::wstring caption =
        s.captionId ? LoadText(resources_, s.captionId) : WideFromAnsi(s.caption);

    HWND hwnd = nullptr;
    switch (s.kind) {
        case ControlKind::Label:
            style |= SS_LEFT | SS_NOPREFIX;
            hwnd = ::CreateWindowExW(0, L"STATIC", caption.c_str(), style, x, y, w, h, parent, id,
                                     resources_, nullptr);
            break;
        case ControlKind::Image:
        case ControlKind::Bevel:
            style |= SS_OWNERDRAW | (s.onClick ? SS_NOTIFY : 0);
            hwnd = ::CreateWindowExW(0, L"STATIC", caption.c_str(), style, x, y, w, h, parent, id,
                                     resources_, nullptr);
            break;
        case ControlKind::Panel:
            hwnd = CreateContainer(parent, x, y, w, h);
            if (hwnd) {
                ::SetWindowLongPtrA(hwnd, GWLP_ID, reinterpret_cast<LONG_PTR>(id));
                if (s.visible) ::ShowWindow(hwnd, SW_SHOWNA);
            }
            break;
        case ControlKind::ComboBox:
            // The window's height includes the list it drops down.
            style |= CBS_DROPDOWNLIST | WS_VSCROLL;
            hwnd = ::CreateWindowExW(0, L"COMBOBOX", caption.c_str(), style, x, y, w,
                                     h + Scale(13 * 12), parent, id, resources_, nullptr);
            break;
        case ControlKind::Button:
            style |= BS_PUSHBUTTON;
            hwnd = ::CreateWindowExW(0, L"BUTTON", caption.c_str(), style, x, y, w, h, parent, id,
                                     resources_, nullptr);
            break;
    }
    if (!hwnd) throw std::runtime_error("Cannot create control " + std::string(s.name));
    control.hwnd_ = hwnd;
    ::SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
    // After the font, which sets the list's item height from its own. Told
    // to the list itself: Wine's combo box passes CB_SETITEMHEIGHT on only to
    // owner-drawn lists, while the list takes the height in every style.
    if (s.kind == ControlKind::ComboBox && s.itemHeight > 0) {
        COMBOBOXINFO info{};
        info.cbSize = sizeof info;
        if (::GetComboBoxInfo(hwnd, &info) && info.hwndList)
            ::SendMessageA(info.hwndList, LB_SETITEMHEIGHT, 0, Scale(s.itemHeight));
    }

    if (!s.picture.empty()) control.picture_ = Picture::FromPng(LoadData(resources_, s.picture));
    if (s.autoSize) control.FitToContent();

    const int parentWidth =
        control.parent_ ? Scale(control.parent_->layout().width) : Scale(layout_.clientWidth);
    const int parentHeight =
        control.parent_ ? Scale(control.parent_->layout().height) : Scale(layout_.clientHeight);
    control.rightMargin_ = parentWidth - x - w;
    control.bottomMargin_ = parentHeight - y - h;

    const std::wstring hint = s.hintId ? LoadText(resources_, s.hintId) : WideFromAnsi(s.hint);
    if (!hint.empty()) SetTool(control, hint);
}

void Form::SetTool(Control& control, const std::wstring& text) {
    if (!layout_.showHint) return;
    if (!tooltip_)
        tooltip_.reset(::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                         WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                                         CW_USEDEFAULT, CW_USEDEFAULT, window_.get(), nullptr,
                                         resources_, nullptr));
    TOOLINFOW tool{};
    // The shorter form every version of the common controls accepts.
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = window_.get();
    tool.uId = reinterpret_cast<UINT_PTR>(control.hwnd());
    tool.lpszText = const_cast<wchar_t*>(text.c_str());
    if (control.hasTool_) {
        ::SendMessageW(tooltip_.get(), TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
        return;
    }
    control.hasTool_ =
        ::SendMessageW(tooltip_.get(), TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool)) != FALSE;
    // A static control passes the pointer through to its parent unless it
    // notifies, and the tooltip only sees the pointer on the control itself.
    if (control.layout().kind == ControlKind::Image || control.layout().kind == ControlKind::Label)
        ::SetWindowLongA(control.hwnd(), GWL_STYLE,
                         ::GetWindowLongA(control.hwnd(), GWL_STYLE) | SS_NOTIFY);
}

// Windowed controls lie above the plain ones, in tab order, as the designer
// keeps them. The plain ones stand for controls that their parent paints in
// creation order, each over those before it: so the later, the higher.
// Each parent's children are ordered on their own, since a window can only
// be placed after one of its siblings.
void Form::ArrangeZOrder() {
    std::vector<const Control*> parents = {nullptr};
    for (auto& c : controls_)
        if (c->layout().kind == ControlKind::Panel) parents.push_back(c.get());
    for (const Control* parent : parents) {
        std::vector<Control*> order;
        for (auto& c : controls_)
            if (c->parent_ == parent && c->layout().tabOrder >= 0) order.push_back(c.get());
        std::stable_sort(order.begin(), order.end(), [](Control* a, Control* b) {
            return a->layout().tabOrder < b->layout().tabOrder;
        });
        for (auto c = controls_.rbegin(); c != controls_.rend(); ++c)
            if ((*c)->parent_ == parent && (*c)->layout().tabOrder < 0) order.push_back(c->get());
        HWND after = HWND_TOP;
        for (Control* c : order) {
            ::SetWindowPos(c->hwnd(), after, 0, 0, 0, 0,
                           SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
            after = c->hwnd();
        }
    }
}

void Form::AlignChildren(Control& panel) {
    RECT client{};
    ::GetClientRect(panel.hwnd(), &client);
    for (auto& c : controls_) {
        if (c->parent_ != &panel || c->layout().align == Align::None) continue;
        RECT r{};
        ::GetWindowRect(c->hwnd(), &r);
        const int height = r.bottom - r.top;
        const int top = c->layout().align == Align::Top ? 0 : client.bottom - height;
        ::SetWindowPos(c->hwnd(), nullptr, 0, top, client.right, height,
                       SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void Form::ApplyAnchors() {
    RECT client{};
    ::GetClientRect(window_.get(), &client);
    for (auto& c : controls_) {
        const unsigned a = c->layout().anchors;
        if (c->parent_ || !(a & (kAnchorRight | kAnchorBottom))) continue;
        RECT r{};
        ::GetWindowRect(c->hwnd(), &r);
        ::MapWindowPoints(nullptr, window_.get(), reinterpret_cast<POINT*>(&r), 2);
        int x = r.left, y = r.top, w = r.right - r.left, h = r.bottom - r.top;
        // A combo box's window includes its list; its anchors go by the closed box.
        const int layoutHeight =
            c->layout().kind == ControlKind::ComboBox ? Scale(c->layout().height) : h;
        if (a & kAnchorRight) {
            if (a & kAnchorLeft)
                w = client.right - x - c->rightMargin_;
            else
                x = client.right - w - c->rightMargin_;
        }
        if ((a & kAnchorBottom) && !(a & kAnchorTop))
            y = client.bottom - layoutHeight - c->bottomMargin_;
        ::SetWindowPos(c->hwnd(), nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void Form::RunCreate() {
    Fire(layout_.onCreate);
}

void Form::FocusActiveControl() {
    if (layout_.activeControl.empty()) return;
    Control& active = Find(layout_.activeControl);
    // A hidden control cannot take the keyboard, nor one inside a hidden panel.
    for (const Control* c = &active; c; c = c->parent_)
        if (!c->Visible()) return;
    if (::IsWindowEnabled(active.hwnd())) ::SetFocus(active.hwnd());
}

void Form::FitParent() {
    RECT client{};
    ::GetClientRect(::GetParent(window_.get()), &client);
    ::SetWindowPos(window_.get(), nullptr, 0, 0, client.right, client.bottom,
                   SWP_NOZORDER | SWP_NOACTIVATE);
}

void Form::Embed() {
    FitParent();
    ::ShowWindow(window_.get(), SW_SHOWNA);
}

void Form::Fire(Handler handler) {
    if (!handler) return;
    // Failures end the handler, never the window procedure that called it.
    try {
        handler(*this);
    } catch (const std::exception& e) {
        ShowErrorBox(e.what());
    } catch (...) {
        ShowErrorBox(LoadText(resources_, strings::SUnknownErrorId, strings::SUnknownError));
    }
}

void Form::PaintBackground(HWND hwnd, HDC dc) {
    RECT client{};
    ::GetClientRect(hwnd, &client);
    if (themedBackground_) {
        if (hwnd == window_.get()) {
            const Theme theme(hwnd, L"TAB");
            if (theme) {
                theme.DrawBackground(dc, kTabBody, 0, client);
                return;
            }
        } else if (Theme::DrawParentBackground(hwnd, dc, &client)) {
            return;
        }
    }
    ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_BTNFACE));
}

void Form::DrawItem(const DRAWITEMSTRUCT& item) {
    Control* c = ByWindow(item.hwndItem);
    if (!c) return;
    const RECT& r = item.rcItem;
    if (!themedBackground_ || !Theme::DrawParentBackground(item.hwndItem, item.hDC, &r))
        ::FillRect(item.hDC, &r, ::GetSysColorBrush(COLOR_BTNFACE));
    if (c->layout().kind == ControlKind::Bevel) {
        const RECT line{r.left, r.top, r.right, r.top + 1};
        ::FillRect(item.hDC, &line, ::GetSysColorBrush(COLOR_BTNSHADOW));
        return;
    }
    const Picture& p = c->picture();
    if (p.empty()) return;
    if (c->layout().stretch) {
        p.Draw(item.hDC, r.left, r.top, r.right - r.left, r.bottom - r.top);
        return;
    }
    const int w = Scale(p.width()), h = Scale(p.height());
    int x = r.left, y = r.top;
    if (c->layout().center) {
        x += (r.right - r.left - w) / 2;
        y += (r.bottom - r.top - h) / 2;
    }
    p.Draw(item.hDC, x, y, w, h);
}

bool Form::HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
        case WM_ERASEBKGND:
            PaintBackground(hwnd, reinterpret_cast<HDC>(wParam));
            result = TRUE;
            return true;
        case WM_PRINTCLIENT: PaintBackground(hwnd, reinterpret_cast<HDC>(wParam)); return true;
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORDLG: {
            const HDC dc = reinterpret_cast<HDC>(wParam);
            ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
            ::SetBkMode(dc, TRANSPARENT);
            const HWND control = reinterpret_cast<HWND>(lParam);
            if (themedBackground_ && message == WM_CTLCOLORSTATIC &&
                Theme::DrawParentBackground(control, dc, nullptr)) {
                result = reinterpret_cast<LRESULT>(::GetStockObject(NULL_BRUSH));
            } else {
                ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
                result = reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
            }
            return true;
        }
        case WM_DRAWITEM:
            DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            result = TRUE;
            return true;
        case WM_COMMAND: {
            Control* c = ByWindow(reinterpret_cast<HWND>(lParam));
            if (!c) return false;
            const UINT code = HIWORD(wParam);
            if (c->layout().kind == ControlKind::ComboBox && code == CBN_SELCHANGE)
                Fire(c->layout().onChange);
            else if ((c->layout().kind == ControlKind::Button && code == BN_CLICKED) ||
                     (c->layout().kind == ControlKind::Image && code == STN_CLICKED))
                Fire(c->layout().onClick);
            return true;
        }
        case WM_SETCURSOR: {
            Control* c = ByWindow(reinterpret_cast<HWND>(wParam));
            if (!c || !c->layout().handCursor) return false;
            ::SetCursor(::LoadCursor(nullptr, IDC_HAND));
            result = TRUE;
            return true;
        }
        case WM_SIZE:
            if (hwnd == window_.get()) ApplyAnchors();
            return false;
        default: return false;
    }
}

INT_PTR CALLBACK Form::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Form* const form = DialogObject<Form>(hwnd, message, lParam);
    if (!form) return FALSE;
    LRESULT result = 0;
    if (!form->HandleMessage(hwnd, message, wParam, lParam, result)) return FALSE;
    return DialogAnswer(hwnd, message, result);
}

INT_PTR DialogAnswer(HWND hwnd, UINT message, LRESULT result) {
    switch (message) {
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORDLG: return static_cast<INT_PTR>(result);
        default: ::SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, result); return TRUE;
    }
}

// --- Error box ----------------------------------------------------------------

std::string HostProgramName() {
    std::string path(MAX_PATH, '\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    const auto slash = path.find_last_of("\\/:");
    std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    name = name.substr(0, name.find('.'));
    if (name.size() > 1) ::CharLowerBuffA(name.data() + 1, static_cast<DWORD>(name.size() - 1));
    return name;
}

void ShowErrorBox(std::string_view message) {
    ShowErrorBox(WideFromAnsi(ErrorText(message)));
}

void ShowErrorBox(std::wstring_view message) {
    ::MessageBoxW(nullptr, ErrorText(message).c_str(), WideFromAnsi(HostProgramName()).c_str(),
                  MB_OK | MB_ICONSTOP);
}

}  // namespace zmi::win
