// Where the page's own texts go once their lengths in the page's font are
// known. Translations run up to a third longer than the English the layout
// was drawn for: a label widens into the room the layout leaves it, and
// wraps where that is not enough; the level shot gives way to the captions
// beside it, at 4:3 and no smaller than 128 x 96. Where every text fits as
// designed, every control stays where the layout puts it. Portable, so that
// it is tested without Windows against texts of any length.
#pragma once

#include <array>
#include <functional>

namespace zmi::page {

// A text's size in pixels, as the control's font draws it.
struct TextExtent {
    int width = 0;
    int height = 0;
};

// Measures one control's text: on one line when wrapWidth is 0, otherwise
// broken between words into lines no wider than wrapWidth. A word wider than
// that stays whole, so the widest line may be wider.
using MeasureText = std::function<TextExtent(int wrapWidth)>;

// A control's place in its parent's client area, in the screen's pixels.
struct FitBox {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    int Right() const { return left + width; }
    int Bottom() const { return top + height; }
    bool operator==(const FitBox&) const = default;
};

// The page as the layout draws it, in pixels at 96 dots per inch: the places
// that the fitting starts from and the room it may use. The page's layout
// table is checked against these at compile time.
struct FitDesign {
    // The labels on the left, each in the row of its value.
    int labelLeft = 10;
    int nameTop = 71;       // "Map Name:", the name or the list beside it
    int gameNameTop = 101;  // "In-Game Name:" and the in-game name
    int panelTop = 130;     // the game-type panel, under the second row
    int valueLeft = 108;    // the name, the list and the in-game name
    int mapNameWidth = 54;  // "Map Name:" wraps at this width as designed
    int labelGap = 6;       // kept between a label and its value
    // Copy, right of the in-game name; it grows to the left.
    int copyLeft = 255;
    int copyTop = 95;
    int copyWidth = 75;
    int copyHeight = 25;
    int copyPadding = 16;  // of a button's width, what its frame and focus rectangle take
    // The game-type panel: its title, its rows and the level shot right of them.
    int panelWidth = 319;
    int panelMargin = 9;  // kept free inside the panel's right edge
    int titleLeft = 0;
    int titleTop = 9;
    int captionLeft = 36;
    int captionTop = 34;
    int indicatorTop = 33;
    int indicatorSize = 16;
    int rowPitch = 24;
    int shotLeft = 150;
    int shotTop = 34;
    int shotWidth = 160;
    int shotHeight = 120;
    int minShotWidth = 128;
    int minShotHeight = 96;
    int shotGap = 8;  // kept between the level shot and a caption beside it
};

inline constexpr int kGameTypeRows = 7;

// What the page measures: each text in its control's font.
struct FitTexts {
    MeasureText mapNameLabel;   // "Map Name:"
    MeasureText gameNameLabel;  // "In-Game Name:"
    MeasureText copy;           // the button's caption, its accelerator's marker not drawn
    MeasureText title;          // "Supported Game Types:"
    std::array<MeasureText, kGameTypeRows> captions;
};

// Where the texts and what makes room for them go. The labels' and Copy's
// boxes are in the page's client area, the title's, the captions' and the
// level shot's in the panel's.
struct PageFit {
    int valueLeft = 0;  // the left edge of the name, the list and the in-game name
    FitBox mapNameLabel;
    FitBox gameNameLabel;
    FitBox copy;
    FitBox title;
    std::array<FitBox, kGameTypeRows> captions;
    FitBox shot;
};

// The pixels of the screen for a length at 96 dots per inch, rounded as the
// form layer rounds them.
int ScaleTo(int pixels96, int dpi);

PageFit FitPage(const FitTexts& texts, int dpi, const FitDesign& design = {});

}  // namespace zmi::page
