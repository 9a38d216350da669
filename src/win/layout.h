// A window laid out as data: the settings of a form and its controls, the
// way a designer stores them. Code reads these tables; it does not place
// controls itself.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace zmi::win {

class Form;

// Control identifiers follow the layout, so tools that read the page can
// tell its controls apart: the control at index i of the table is the
// window with identifier kFirstControlId + i.
inline constexpr int kFirstControlId = 100;

// An event handler: a member function of the form class that the layout
// belongs to, bound with Bind (form.h) so that the compiler checks it.
using Handler = void (*)(Form& form);

enum class ControlKind { Label, Image, Bevel, Panel, ComboBox, Button };

enum Anchor : unsigned {
    kAnchorLeft = 1,
    kAnchorTop = 2,
    kAnchorRight = 4,
    kAnchorBottom = 8,
    kAnchorsDefault = kAnchorLeft | kAnchorTop,
};

enum class Align { None, Top, Bottom };

// Positions and sizes are pixels at 96 dots per inch, relative to the parent.
struct ControlLayout {
    std::string_view name;
    ControlKind kind;
    std::string_view parent;  // empty: the form itself
    int left, top, width, height;
    std::string_view caption = {};  // as designed, where no captionId names one
    // The caption and the hint as strings of the form's string table, in the
    // user's language; 0: none of the table.
    unsigned captionId = 0;
    std::string_view picture = {};  // resource name of a PNG picture
    bool visible = true;
    bool autoSize = false;  // labels: to their text; images: to their picture
    bool wordWrap = false;
    bool center = false;  // images: picture centred rather than at the top-left
    // Images: picture drawn to the control's size rather than its own, scaled
    // by the DPI; one made for that size is drawn pixel for pixel.
    bool stretch = false;
    unsigned anchors = kAnchorsDefault;
    Align align = Align::None;
    int tabOrder = -1;  // windowed controls: their place in the tab order
    bool tabStop = false;
    std::string_view hint = {};
    unsigned hintId = 0;
    bool handCursor = false;
    int itemHeight = 0;  // combo boxes
    Handler onClick = nullptr;
    Handler onChange = nullptr;
};

struct FormLayout {
    int clientWidth, clientHeight;
    std::string_view fontName;
    int fontHeight;  // negative: character height in pixels at 96 dots per inch
    bool showHint;
    std::string_view activeControl;
    bool drawXPBackground;
    Handler onCreate;
    std::span<const ControlLayout> controls;
};

// Whether the names that the layout itself holds resolve as the form layer
// looks them up: each control's name its own, each parent a panel made
// before its children, the initially focused control one of the table's. For
// static_assert, so that a misspelt name fails the build instead of the page.
constexpr bool NamesResolve(const FormLayout& form) {
    const auto indexOf = [&form](std::string_view name) {
        for (std::size_t i = 0; i < form.controls.size(); ++i)
            if (form.controls[i].name == name) return i;
        return form.controls.size();
    };
    for (std::size_t i = 0; i < form.controls.size(); ++i) {
        const ControlLayout& c = form.controls[i];
        if (c.name.empty() || indexOf(c.name) != i) return false;
        if (c.parent.empty()) continue;
        const std::size_t parent = indexOf(c.parent);
        if (parent >= i || form.controls[parent].kind != ControlKind::Panel) return false;
    }
    return form.activeControl.empty() || indexOf(form.activeControl) < form.controls.size();
}

}  // namespace zmi::win
