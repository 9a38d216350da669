#include "shell/preview_pane.h"

#include "mapinfo/strings.h"
#include "shell/archive_text.h"
#include "win/activation_context.h"
#include "win/form.h"
#include "win/text.h"

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

namespace zmi::shell {
namespace {

// An empty child dialog, as the page's forms use: the system's dialog class
// gives the pane a window without a class of our own, which a library could
// not unregister safely when it is unloaded.
struct alignas(4) EmptyDialog {
    DLGTEMPLATE dialog;
    WORD menu, windowClass, title;
};

enum ChildId : int { kKindId = 100, kCountId, kPictureId, kListId, kMessageId };

// The list's columns, named as the page labels the same texts.
struct Column {
    unsigned id;
    std::string_view english;
};
constexpr std::array<Column, 3> kColumns = {{
    {strings::SColumnMapNameId, strings::SColumnMapName},
    {strings::SColumnInGameNameId, strings::SColumnInGameName},
    {strings::SColumnGameTypesId, strings::SColumnGameTypes},
}};

// Window positions are 16-bit in much of the system; a host's rectangle
// beyond them is cut to them.
constexpr std::int64_t kLargestPosition = 32767;

int Clamped(std::int64_t value, std::int64_t low) {
    return static_cast<int>(std::clamp(value, low, kLargestPosition));
}

LOGFONTW MessageFont() {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        return metrics.lfMessageFont;
    LOGFONTW font{};
    ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font);
    return font;
}

HWND Child(HWND parent, const wchar_t* windowClass, DWORD style, int id) {
    const HWND hwnd = ::CreateWindowExW(
        0, windowClass, L"", WS_CHILD | WS_CLIPSIBLINGS | style, 0, 0, 0, 0, parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), win::ThisModule(), nullptr);
    if (!hwnd) throw std::runtime_error("Cannot create the preview's windows");
    return hwnd;
}

void Place(HWND hwnd, const PaneBox& box) {
    ::SetWindowPos(hwnd, nullptr, box.left, box.top, box.Width(), box.Height(),
                   SWP_NOZORDER | SWP_NOACTIVATE);
}

// A quarter of the way from the background to the text's colour.
COLORREF Shade(COLORREF background, COLORREF text) {
    const auto mix = [](int from, int to) { return static_cast<BYTE>(from + (to - from) / 4); };
    return RGB(mix(GetRValue(background), GetRValue(text)),
               mix(GetGValue(background), GetGValue(text)),
               mix(GetBValue(background), GetBValue(text)));
}

void Show(HWND hwnd, bool shown) {
    ::ShowWindow(hwnd, shown ? SW_SHOWNA : SW_HIDE);
}

void SetCell(HWND list, int row, int column, std::wstring wide) {
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.iSubItem = column;
    item.pszText = wide.data();
    const UINT message = column == 0 ? LVM_INSERTITEMW : LVM_SETITEMTEXTW;
    ::SendMessageW(list, message, column == 0 ? 0 : static_cast<WPARAM>(row),
                   reinterpret_cast<LPARAM>(&item));
}

std::wstring CellText(HWND list, int row, int column) {
    std::wstring text(260, L'\0');
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text.data();
    item.cchTextMax = static_cast<int>(text.size());
    text.resize(static_cast<std::size_t>(::SendMessageW(
        list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item))));
    return text;
}

int TextWidth(HWND list, const std::wstring& text) {
    return static_cast<int>(
        ::SendMessageW(list, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(text.c_str())));
}

// The whole caption of each column the header shows cut, in the list's own
// tooltip: it goes with the list, and we add only tools of the header.
void TellCutCaptions(HWND list, const std::vector<ColumnFit>& fits) {
    const HWND tip = reinterpret_cast<HWND>(::SendMessageW(list, LVM_GETTOOLTIPS, 0, 0));
    const HWND header = reinterpret_cast<HWND>(::SendMessageW(list, LVM_GETHEADER, 0, 0));
    if (!tip || !header) return;
    for (std::size_t i = 0; i < fits.size(); ++i) {
        TTTOOLINFOW tool{};
        tool.cbSize = TTTOOLINFOW_V2_SIZE;
        tool.hwnd = header;
        tool.uId = i;
        ::SendMessageW(tip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        if (!fits[i].captionCut) continue;
        std::wstring caption = ModuleText(kColumns[i].id, kColumns[i].english);
        tool.uFlags = TTF_SUBCLASS;
        tool.lpszText = caption.data();
        ::SendMessageW(header, HDM_GETITEMRECT, i, reinterpret_cast<LPARAM>(&tool.rect));
        ::SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

}  // namespace

PreviewPane::PreviewPane(HWND parent, const RECT& rect, const PaneVisuals& visuals) {
    // Version 6 of the common controls, with the visual style, though the
    // host's own manifest may not ask for it.
    const win::ActivationContextScope manifest(win::ThisModule());
    INITCOMMONCONTROLSEX classes{sizeof classes, ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&classes);

    EmptyDialog empty{};
    empty.dialog.style = WS_CHILD | WS_CLIPCHILDREN | DS_CONTROL;
    empty.dialog.dwExtendedStyle = WS_EX_CONTROLPARENT;
    window_.reset(::CreateDialogIndirectParamW(win::ThisModule(), &empty.dialog, parent,
                                               &DialogProc, reinterpret_cast<LPARAM>(this)));
    if (!window_) throw std::runtime_error("Cannot create the preview's window");
    const HWND pane = window_.get();
    constexpr DWORD kLine = SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS;
    kind_ = Child(pane, L"STATIC", kLine, kKindId);
    count_ = Child(pane, L"STATIC", kLine, kCountId);
    picture_ = Child(pane, L"STATIC", SS_OWNERDRAW, kPictureId);
    // Long paths in a message break anywhere, as in an edit control.
    message_ = Child(pane, L"STATIC", SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL, kMessageId);
    list_ = Child(pane, WC_LISTVIEWW,
                  WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER,
                  kListId);
    const DWORD extended = LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER;
    ::SendMessageW(list_, LVM_SETEXTENDEDLISTVIEWSTYLE, extended, extended);
    for (std::size_t i = 0; i < kColumns.size(); ++i) {
        std::wstring title = ModuleText(kColumns[i].id, kColumns[i].english);
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_SUBITEM;
        column.pszText = title.data();
        column.iSubItem = static_cast<int>(i);
        ::SendMessageW(list_, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
    }
    Apply(visuals);
    Move(parent, rect);
    ::ShowWindow(pane, SW_SHOWNA);
}

PreviewPane::~PreviewPane() {
    // Unhooked first: the messages sent while the windows are destroyed must
    // not reach a pane that is half destroyed.
    if (window_) ::SetWindowLongPtrW(window_.get(), DWLP_USER, 0);
    window_.reset();
}

void PreviewPane::ShowMaps(std::unique_ptr<const TMapInfo> table) {
    table_ = std::move(table);
    selected_ = -1;
    shot_.reset();
    fitted_ = {};
    ::SetWindowTextW(kind_, KindText(*table_).c_str());
    ::SetWindowTextW(count_, CountLine(*table_).c_str());
    ::SendMessageW(list_, LVM_DELETEALLITEMS, 0, 0);
    for (int i = 0; i < table_->Count; ++i) {
        const TMapInfoRecord& map = table_->Maps[static_cast<std::size_t>(i)];
        SetCell(list_, i, 0, win::WideFromAnsi(ShownName(map)));
        SetCell(list_, i, 1, win::WideFromAnsi(map.MapName));
        SetCell(list_, i, 2, SupportedTypes(map, table_->IsCod2));
    }
    showingMaps_ = true;
    SizeColumns();
    for (const HWND hwnd : {kind_, count_, list_}) Show(hwnd, true);
    Show(message_, false);
    if (table_->Count > 0) {
        LVITEMW item{};
        item.stateMask = item.state = LVIS_SELECTED | LVIS_FOCUSED;
        // The list reports the new selection to the pane, which reads the map's
        // picture; Select does so where it did not.
        ::SendMessageW(list_, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&item));
        Select(0);
    } else {
        Show(picture_, false);
    }
}

void PreviewPane::ShowMessage(const std::wstring& text) {
    table_.reset();
    selected_ = -1;
    shot_.reset();
    fitted_ = {};
    showingMaps_ = false;
    ::SetWindowTextW(message_, text.c_str());
    for (const HWND hwnd : {kind_, count_, picture_, list_}) Show(hwnd, false);
    Show(message_, true);
}

void PreviewPane::Move(HWND parent, const RECT& rect) {
    const HWND pane = window_.get();
    if (::GetParent(pane) != parent) ::SetParent(pane, parent);
    const int left = Clamped(rect.left, -kLargestPosition);
    const int top = Clamped(rect.top, -kLargestPosition);
    // A rectangle turned inside out is empty.
    const int width = Clamped(std::int64_t{rect.right} - rect.left, 0);
    const int height = Clamped(std::int64_t{rect.bottom} - rect.top, 0);
    ::SetWindowPos(pane, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    // WM_SIZE lays the pane out again when its size changed; not when it moved only.
}

void PreviewPane::Apply(const PaneVisuals& visuals) {
    background_ = visuals.background.value_or(::GetSysColor(COLOR_WINDOW));
    text_ = visuals.text.value_or(::GetSysColor(COLOR_WINDOWTEXT));
    brush_.reset(::CreateSolidBrush(background_));
    const LOGFONTW wanted = visuals.font.value_or(MessageFont());
    win::Font font(::CreateFontIndirectW(&wanted));
    if (!font) {
        const LOGFONTW fallback = MessageFont();
        font.reset(::CreateFontIndirectW(&fallback));
    }
    // The children take the new font before the old one goes.
    for (const HWND hwnd : {kind_, count_, message_, list_})
        ::SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), FALSE);
    font_ = std::move(font);
    ::SendMessageW(list_, LVM_SETBKCOLOR, 0, static_cast<LPARAM>(background_));
    ::SendMessageW(list_, LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(background_));
    ::SendMessageW(list_, LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(text_));

    int line = 16;
    {
        win::WindowDC dc(window_.get());
        const HGDIOBJ measured = font_ ? font_.get() : ::GetStockObject(DEFAULT_GUI_FONT);
        win::Selection selected(dc.get(), measured);
        TEXTMETRICW metrics{};
        if (::GetTextMetricsW(dc.get(), &metrics))
            line = metrics.tmHeight + metrics.tmExternalLeading;
    }
    metrics_ = PaneMetrics::ForLine(line, picture::kMaxSide);
    LayOut();
    ::RedrawWindow(window_.get(), nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN);
}

void PreviewPane::Focus() {
    ::SetFocus(::IsWindowVisible(list_) ? list_ : window_.get());
}

bool PreviewPane::Handles(const MSG& message) const {
    if (message.hwnd != list_ || (message.message != WM_KEYDOWN && message.message != WM_KEYUP))
        return false;
    // Explorer's own shortcuts come with Ctrl or Alt (the latter as WM_SYSKEYDOWN).
    if (::GetKeyState(VK_CONTROL) < 0 || ::GetKeyState(VK_MENU) < 0) return false;
    switch (message.wParam) {
        case VK_UP:
        case VK_DOWN:
        case VK_LEFT:
        case VK_RIGHT:
        case VK_HOME:
        case VK_END:
        case VK_PRIOR:
        case VK_NEXT: return true;
        default: return false;
    }
}

void PreviewPane::LayOut() {
    RECT client{};
    ::GetClientRect(window_.get(), &client);
    const SIZE before{layout_.picture.Width(), layout_.picture.Height()};
    layout_ = LayOutPane(client.right, client.bottom, metrics_);
    Place(kind_, layout_.kind);
    Place(count_, layout_.count);
    Place(picture_, layout_.picture);
    Place(list_, layout_.list);
    Place(message_, layout_.message);
    // A static control that grows repaints only its new part, which would
    // keep the ellipsis of a narrower pane: each text is drawn whole again.
    for (const HWND hwnd : {kind_, count_, message_}) ::InvalidateRect(hwnd, nullptr, TRUE);
    if (showingMaps_) {
        SizeColumns();
        // However short the list, the chosen map's row shows.
        if (selected_ >= 0) ::SendMessageW(list_, LVM_ENSUREVISIBLE, selected_, FALSE);
    }
    if (before.cx != layout_.picture.Width() || before.cy != layout_.picture.Height()) FitPicture();
}

// Across the list's width, so that no column lies out of sight.
void PreviewPane::SizeColumns() {
    std::array<ColumnNeed, kColumns.size()> needs{};
    const int rows = static_cast<int>(::SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0));
    for (std::size_t i = 0; i < kColumns.size(); ++i) {
        needs[i].caption = TextWidth(list_, ModuleText(kColumns[i].id, kColumns[i].english));
        for (int row = 0; row < rows; ++row)
            needs[i].cells = std::max(needs[i].cells,
                                      TextWidth(list_, CellText(list_, row, static_cast<int>(i))));
    }
    RECT client{};
    ::GetClientRect(list_, &client);
    const std::vector<ColumnFit> fits = FitColumns(client.right, needs, metrics_);
    for (std::size_t i = 0; i < fits.size(); ++i)
        ::SendMessageW(list_, LVM_SETCOLUMNWIDTH, i, fits[i].width);
    TellCutCaptions(list_, fits);
}

// Only the selected map's picture is read and decoded, on the host's thread:
// one picture within the decoders' limits, as the page does for a map it shows.
void PreviewPane::Select(int index) {
    if (!table_ || index < 0 || index >= table_->Count || index == selected_) return;
    selected_ = index;
    shot_.reset();
    // A picture that cannot be shown leaves the map without one, never with a box.
    try {
        if (const std::optional<TLevelShot> stored = table_->ReadLevelShot(index))
            shot_ = picture::Decode(stored->Format, stored->View());
    } catch (...) {
        shot_.reset();
    }
    FitPicture();
}

// Made for the box's pixels with the decoders' smoothing filter, at 4:3 as
// the game shows it whatever the picture's own shape; drawn as it is.
void PreviewPane::FitPicture() {
    fitted_ = {};
    const PaneBox& box = layout_.picture;
    if (shot_ && !box.Empty()) {
        try {
            picture::Image scaled = picture::Scale(*shot_, box.Width(), box.Height());
            fitted_ = win::Picture::FromPixels(scaled.width, scaled.height, scaled.hasAlpha,
                                               std::move(scaled.pixels));
        } catch (...) {
            fitted_ = {};
        }
    }
    Show(picture_, showingMaps_ && !fitted_.empty());
    ::InvalidateRect(picture_, nullptr, FALSE);
}

void PreviewPane::DrawPicture(const DRAWITEMSTRUCT& item) const {
    const RECT& r = item.rcItem;
    ::FillRect(item.hDC, &r, brush_.get());
    fitted_.Draw(item.hDC, r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// The selected row in colours that suit the host's: the system's highlight
// while the list has the focus, else a shade between the host's background
// and text, where the system's own grey would leave light text unreadable.
LRESULT PreviewPane::DrawRow(NMLVCUSTOMDRAW& draw) const {
    if (draw.nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
    if (draw.nmcd.dwDrawStage != CDDS_ITEMPREPAINT) return CDRF_DODEFAULT;
    const auto row = static_cast<WPARAM>(draw.nmcd.dwItemSpec);
    if (!(::SendMessageW(list_, LVM_GETITEMSTATE, row, LVIS_SELECTED) & LVIS_SELECTED))
        return CDRF_DODEFAULT;
    // Drawn as a plain row in these colours.
    draw.nmcd.uItemState &= ~static_cast<UINT>(CDIS_SELECTED);
    if (::GetFocus() == list_) {
        draw.clrTextBk = ::GetSysColor(COLOR_HIGHLIGHT);
        draw.clrText = ::GetSysColor(COLOR_HIGHLIGHTTEXT);
    } else {
        draw.clrTextBk = Shade(background_, text_);
        draw.clrText = text_;
    }
    return CDRF_NEWFONT;
}

bool PreviewPane::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
        case WM_ERASEBKGND: {
            RECT client{};
            ::GetClientRect(window_.get(), &client);
            ::FillRect(reinterpret_cast<HDC>(wParam), &client, brush_.get());
            result = TRUE;
            return true;
        }
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORDLG: {
            const HDC dc = reinterpret_cast<HDC>(wParam);
            ::SetTextColor(dc, text_);
            ::SetBkColor(dc, background_);
            result = reinterpret_cast<LRESULT>(brush_.get());
            return true;
        }
        case WM_DRAWITEM: {
            const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (item.hwndItem != picture_) return false;
            DrawPicture(item);
            result = TRUE;
            return true;
        }
        case WM_NOTIFY: {
            const auto& header = *reinterpret_cast<const NMHDR*>(lParam);
            if (header.hwndFrom != list_) return false;
            if (header.code == NM_CUSTOMDRAW) {
                result = DrawRow(*reinterpret_cast<NMLVCUSTOMDRAW*>(lParam));
                return true;
            }
            if (header.code != LVN_ITEMCHANGED) return false;
            const auto& change = *reinterpret_cast<const NMLISTVIEW*>(lParam);
            if ((change.uChanged & LVIF_STATE) && (change.uNewState & LVIS_SELECTED) &&
                !(change.uOldState & LVIS_SELECTED))
                Select(change.iItem);
            return true;
        }
        case WM_SIZE: LayOut(); return false;
        default: return false;
    }
}

// The handles of windows that are gone may be given to others: none is kept.
void PreviewPane::LetGoOfWindows() {
    window_.release();
    kind_ = count_ = picture_ = list_ = message_ = nullptr;
}

INT_PTR CALLBACK PreviewPane::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    PreviewPane* const pane = win::DialogObject<PreviewPane>(hwnd, message, lParam);
    if (!pane) return FALSE;
    // The host destroyed the pane's window, or the window it put the pane in,
    // before Unload: the pane forgets the handles. (The pane's own destructor
    // unhooks the window first, so this runs only then.)
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrW(hwnd, DWLP_USER, 0);
        pane->LetGoOfWindows();
        return FALSE;
    }
    LRESULT result = 0;
    // Failures end the message, never the host's window procedure.
    try {
        if (!pane->HandleMessage(message, wParam, lParam, result)) return FALSE;
    } catch (...) {
        return FALSE;
    }
    return win::DialogAnswer(hwnd, message, result);
}

}  // namespace zmi::shell
