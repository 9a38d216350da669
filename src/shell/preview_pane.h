// The preview pane's windows in the host's window: the archive's kind and
// map count, a list of its maps, and the selected map's picture, laid out
// by LayOutPane for whatever size the host gives; or, for a file that
// cannot be read, its error text alone.
#pragma once

#include "mapinfo/map_info.h"
#include "picture/picture.h"
#include "shell/preview_layout.h"
#include "win/handles.h"
#include "win/picture.h"

#include <windows.h>

#include <commctrl.h>

#include <memory>
#include <optional>
#include <string>

namespace zmi::shell {

// How the host wants the pane to look, so that it matches light and dark
// themes; what is unset is the system's window colours and message font.
struct PaneVisuals {
    std::optional<COLORREF> background;
    std::optional<COLORREF> text;
    std::optional<LOGFONTW> font;
};

class PreviewPane {
public:
    // The pane's windows, hidden but for the background, over rect in the
    // parent's client area. Throws std::runtime_error when they cannot be made.
    PreviewPane(HWND parent, const RECT& rect, const PaneVisuals& visuals);
    ~PreviewPane();
    PreviewPane(const PreviewPane&) = delete;
    PreviewPane& operator=(const PreviewPane&) = delete;

    // The table's maps, the first selected; the table is the pane's from now
    // on, as each selected map's picture is read through it.
    void ShowMaps(std::unique_ptr<const TMapInfo> table);
    // Text in place of everything else.
    void ShowMessage(const std::wstring& text);

    void Move(HWND parent, const RECT& rect);
    void Apply(const PaneVisuals& visuals);
    // The list, where it shows; else the pane itself.
    void Focus();
    // Whether the key message is one the focused list acts on itself (moving
    // its selection), which the host dispatches rather than offers the frame.
    bool Handles(const MSG& message) const;

    // Null once the host has destroyed the pane's window, or the window it is in.
    HWND window() const { return window_.get(); }

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    void DrawPicture(const DRAWITEMSTRUCT& item) const;
    LRESULT DrawRow(NMLVCUSTOMDRAW& draw) const;
    void LayOut();
    void SizeColumns();
    void Select(int index);
    void FitPicture();
    void LetGoOfWindows();

    std::unique_ptr<const TMapInfo> table_;
    int selected_ = -1;
    // The selected map's picture at its own size, and made for its box.
    std::optional<picture::Image> shot_;
    win::Picture fitted_;

    COLORREF background_ = 0;
    COLORREF text_ = 0;
    win::Brush brush_;
    win::Font font_;
    PaneMetrics metrics_;
    PaneLayout layout_;
    bool showingMaps_ = false;

    // Destroyed before the font and the brush they use; the children with it.
    win::Window window_;
    HWND kind_ = nullptr;
    HWND count_ = nullptr;
    HWND picture_ = nullptr;
    HWND list_ = nullptr;
    HWND message_ = nullptr;
};

}  // namespace zmi::shell
