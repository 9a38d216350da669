// Where the preview pane puts its parts, from the pane's size alone: the
// archive's kind and map count as two lines at the top, then the selected
// map's picture at 4:3 and the list of maps, one under the other in a pane
// taller than wide, side by side in a wide one, whichever lets the picture
// be the larger. Portable, so that it is tested without Windows: a pane is
// anything from a sliver to half a screen, and every part stays inside it.
#pragma once

#include <span>
#include <vector>

namespace zmi::shell {

// A rectangle in the pane's own pixels; right and bottom lie outside it.
struct PaneBox {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool Empty() const { return Width() <= 0 || Height() <= 0; }
    bool operator==(const PaneBox&) const = default;
};

// The sizes the layout goes by, in pixels: all from the pane's font, but the
// picture's limit, which the picture scaler sets.
struct PaneMetrics {
    int line = 16;            // a line of text
    int margin = 8;           // around everything
    int gap = 8;              // between the parts
    int minListWidth = 0;     // what the list keeps beside the picture
    int minListHeight = 0;    // what the list keeps under the picture
    int minPictureWidth = 0;  // a smaller picture tells nothing and is left out
    int maxPictureWidth = 4096;
    int cellPadding = 0;  // what a header item or a cell takes beside its text

    // The metrics of a font whose lines are `line` pixels high.
    static PaneMetrics ForLine(int line, int maxPictureWidth);
};

struct PaneLayout {
    PaneBox kind;     // "Call of Duty ... Archive"
    PaneBox count;    // "Contains N maps"
    PaneBox picture;  // 4:3, or empty where there is no room for one
    PaneBox list;
    PaneBox message;  // a file that cannot be read: its error text, in place of the rest
};

// The layout of a pane width x height pixels; a side below 1 is taken as 0,
// which leaves every part empty.
PaneLayout LayOutPane(int width, int height, const PaneMetrics& metrics);

// Below this a level shot is a speck that shows nothing of the map, whatever
// the font: the pane leaves it out.
inline constexpr int kLeastPictureWidth = 64;

// What one of the list's columns needs, in pixels of text: its caption, and
// the widest of its cells.
struct ColumnNeed {
    int caption = 0;
    int cells = 0;
};

struct ColumnFit {
    int width = 0;
    bool captionCut = false;  // the header shows it shortened: a tooltip tells it whole
};

// The columns' widths across a list `width` pixels wide, so that no column
// lies out of sight: each as wide as its caption and cells where they all
// fit, the last taking the rest; else the cells are cut before the captions
// are, each column giving up what its cells need beyond its caption in
// proportion; and where not even the captions fit, the columns share the
// width in proportion to their captions and the cut ones are marked.
std::vector<ColumnFit> FitColumns(int width, std::span<const ColumnNeed> needs,
                                  const PaneMetrics& metrics);

}  // namespace zmi::shell
