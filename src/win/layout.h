// A window laid out as data: the settings of a form and its controls, the
// way a designer stores them. Code reads these tables; it does not place
// controls itself.
#pragma once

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
struct ControlSpec {
    std::string_view name;
    ControlKind kind;
    std::string_view parent;  // empty: the form itself
    int left, top, width, height;
    std::string_view caption = {};
    std::string_view picture = {};  // resource name of a PNG picture
    bool visible = true;
    bool autoSize = false;  // labels: to their text; images: to their picture
    bool wordWrap = false;
    bool center = false;  // images: picture centred rather than at the top-left
    unsigned anchors = kAnchorsDefault;
    Align align = Align::None;
    int tabOrder = -1;  // windowed controls: their place in the tab order
    bool tabStop = false;
    std::string_view hint = {};
    bool handCursor = false;
    int itemHeight = 0;  // combo boxes
    Handler onClick = nullptr;
    Handler onChange = nullptr;
};

struct FormSpec {
    int clientWidth, clientHeight;
    std::string_view fontName;
    int fontHeight;  // negative: character height in pixels at 96 dots per inch
    bool showHint;
    std::string_view activeControl;
    bool drawXPBackground;
    Handler onCreate;
    std::span<const ControlSpec> controls;
};

}  // namespace zmi::win
