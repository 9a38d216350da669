// The page's texts in any length: each fits its box on one line or wrapped,
// the labels stay left of the values and in their rows, Copy grows to the
// left, and the level shot keeps its gap to the captions beside it at 4:3,
// no smaller than 128 x 96, inside the panel. Texts are words of given
// widths, broken between words as Windows breaks a label's text.
#include "page/page_fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <ostream>
#include <string>
#include <vector>

namespace zmi::page {

std::ostream& operator<<(std::ostream& out, const FitBox& b) {
    return out << "{" << b.left << ", " << b.top << ", " << b.width << " x " << b.height << "}";
}

namespace {

// A text as its words' widths in pixels at 96 dots per inch, in a font whose
// lines are 13 pixels high and whose space is 3 pixels wide there.
struct Words {
    std::vector<int> widths;
};

MeasureText Measure(const Words& words, int dpi) {
    std::vector<int> widths;
    for (int w : words.widths) widths.push_back(ScaleTo(w, dpi));
    const int space = ScaleTo(3, dpi), line = ScaleTo(13, dpi);
    return [widths, space, line](int wrapWidth) {
        TextExtent extent{0, line};
        int current = -1;  // the width of the line being filled; -1: none yet
        for (int w : widths) {
            if (current >= 0 && (wrapWidth == 0 || current + space + w <= wrapWidth)) {
                current += space + w;
            } else {
                if (current >= 0) extent.height += line;
                current = w;
            }
            extent.width = std::max(extent.width, current);
        }
        return extent;
    };
}

struct Page {
    const char* name;
    Words mapName, gameName, copy, title;
    std::array<Words, kGameTypeRows> captions;
};

FitTexts TextsOf(const Page& page, int dpi) {
    FitTexts texts{Measure(page.mapName, dpi),
                   Measure(page.gameName, dpi),
                   Measure(page.copy, dpi),
                   Measure(page.title, dpi),
                   {}};
    for (std::size_t k = 0; k < page.captions.size(); ++k)
        texts.captions[k] = Measure(page.captions[k], dpi);
    return texts;
}

// The English page as Wine's shell draws it at 96 dots per inch: "Search And
// Destroy" ends a pixel left of the level shot as designed.
const Page kEnglish{
    "English",
    {{28, 30}},
    {{39, 30}},
    {{24}},
    {{49, 27, 34}},
    {{{{58}}, {{26, 58}}, {{43, 19, 18}}, {{37, 19, 51}}, {{66}}, {{38, 30, 27}}, {{43}}}}};
// The same with the captions as wide as the layout's designer saw them.
const Page kEnglishAsDesigned{
    "English as designed",
    {{28, 20}},
    {{39, 33}},
    {{24}},
    {{49, 27, 34}},
    {{{{58}}, {{26, 58}}, {{40, 18, 19}}, {{36, 18, 36}}, {{66}}, {{38, 30, 20}}, {{43}}}}};

const Page kPages[] = {
    kEnglish,
    kEnglishAsDesigned,
    {"German",
     {{68}},
     {{26, 14, 38}},
     {{48}},
     {{64, 66}},
     {{{{58}}, {{88}}, {{42, 50}}, {{47, 16, 57}}, {{72}}, {{37, 54, 40}}, {{49}}}}},
    {"Russian",
     {{60, 38}},
     {{83, 30}},
     {{64}},
     {{90, 24, 50}},
     {{{{36, 20}}, {{50, 20}}, {{42, 40}}, {{34, 10, 70}}, {{38, 18}}, {{38, 40, 28}}, {{48}}}}},
    {"French",
     {{34, 14, 38}},
     {{34, 14, 44}},
     {{36}},
     {{56, 34, 44}},
     {{{{62}}, {{48, 48}}, {{48, 12, 48}}, {{58, 12, 62}}, {{84}}, {{44, 30, 30}}, {{60}}}}},
    // Longer than any translation: a caption too long even beside the
    // smallest level shot wraps, and a label word too wide for its column
    // moves the values.
    {"Longest",
     {{120}},
     {{70, 70, 70}},
     {{130}},
     {{150, 150}},
     {{{{60, 60}},
       {{80, 80}},
       {{70, 40, 40}},
       {{90, 60}},
       {{50, 50}},
       {{100, 100}},
       {{150, 150}}}}},
    {"Empty", {}, {}, {}, {}, {}},
};

bool Overlap(const FitBox& a, const FitBox& b) {
    return a.width > 0 && b.width > 0 && a.left < b.Right() && b.left < a.Right() &&
           a.top < b.Bottom() && b.top < a.Bottom();
}

void ExpectTextFits(const MeasureText& measure, const FitBox& box, const char* what) {
    SCOPED_TRACE(what);
    const TextExtent line = measure(0);
    const TextExtent shown = line.width <= box.width ? line : measure(box.width);
    EXPECT_LE(shown.width, box.width) << box;
    EXPECT_LE(shown.height, box.height) << box;
}

TEST(PageFit, EveryTextFitsItsBoxAndTheLevelShotKeepsItsGap) {
    FitDesign d;
    for (const Page& page : kPages) {
        for (const int dpi : {96, 120, 144, 192}) {
            SCOPED_TRACE(std::string(page.name) + " at " + std::to_string(dpi));
            const auto s = [dpi](int v) { return ScaleTo(v, dpi); };
            const FitTexts texts = TextsOf(page, dpi);
            const PageFit fit = FitPage(texts, dpi);

            // The labels in their rows, left of the values.
            ExpectTextFits(texts.mapNameLabel, fit.mapNameLabel, "map name label");
            ExpectTextFits(texts.gameNameLabel, fit.gameNameLabel, "in-game name label");
            EXPECT_GE(fit.valueLeft, s(d.valueLeft));
            for (const FitBox& label : {fit.mapNameLabel, fit.gameNameLabel}) {
                EXPECT_EQ(label.left, s(d.labelLeft));
                EXPECT_LE(label.Right() + s(d.labelGap), fit.valueLeft) << label;
            }
            EXPECT_EQ(fit.mapNameLabel.top, s(d.nameTop));
            EXPECT_LE(fit.mapNameLabel.Bottom(), s(d.gameNameTop));
            EXPECT_EQ(fit.gameNameLabel.top, s(d.gameNameTop));
            EXPECT_LE(fit.gameNameLabel.Bottom(), s(d.panelTop));

            // Copy: its text and frame inside, its right edge kept.
            EXPECT_EQ(fit.copy.Right(), s(d.copyLeft) + s(d.copyWidth));
            EXPECT_GE(fit.copy.width, texts.copy(0).width + s(d.copyPadding));
            EXPECT_GE(fit.copy.width, s(d.copyWidth));
            EXPECT_GE(fit.copy.left, fit.valueLeft);

            // The panel's parts inside its margin, none over another.
            const int panelRight = s(d.panelWidth) - s(d.panelMargin);
            ExpectTextFits(texts.title, fit.title, "title");
            EXPECT_LE(fit.title.Right(), panelRight);
            const FitBox& shot = fit.shot;
            EXPECT_EQ(shot.width * 3, shot.height * 4) << shot;
            EXPECT_GE(shot.width, s(d.minShotWidth));
            EXPECT_GE(shot.height, s(d.minShotHeight));
            EXPECT_LE(shot.width, s(d.shotWidth));
            EXPECT_EQ(shot.top, s(d.shotTop));
            EXPECT_LE(shot.Right(), panelRight);
            for (int k = 0; k < kGameTypeRows; ++k) {
                SCOPED_TRACE("row " + std::to_string(k));
                const FitBox& caption = fit.captions[static_cast<std::size_t>(k)];
                ExpectTextFits(texts.captions[static_cast<std::size_t>(k)], caption, "caption");
                EXPECT_EQ(caption.left, s(d.captionLeft));
                EXPECT_LE(caption.Right(), panelRight);
                EXPECT_GE(caption.top, fit.title.Bottom());
                // Inside the panel of all seven rows, the first five in that of five.
                EXPECT_LE(caption.Bottom(), s(k < 5 ? 154 : 202));
                if (caption.top < shot.Bottom() && caption.Bottom() > shot.top) {
                    EXPECT_GE(shot.left - caption.Right(), s(d.shotGap)) << caption << shot;
                }
                const FitBox indicator{s(d.captionLeft - 28), s(d.indicatorTop + d.rowPitch * k),
                                       s(d.indicatorSize), s(d.indicatorSize)};
                EXPECT_FALSE(Overlap(caption, indicator));
                EXPECT_FALSE(Overlap(caption, shot)) << caption << shot;
                // A caption wraps only where its neighbours leave it room.
                for (int j = k + 1; j < kGameTypeRows; ++j)
                    EXPECT_FALSE(Overlap(caption, fit.captions[static_cast<std::size_t>(j)]))
                        << "with row " << j;
            }
        }
    }
}

TEST(PageFit, TextsThatFitAsDesignedLeaveEveryControlWhereTheLayoutPutsIt) {
    for (const int dpi : {96, 144}) {
        SCOPED_TRACE(dpi);
        const auto s = [dpi](int v) { return ScaleTo(v, dpi); };
        const FitTexts texts = TextsOf(kEnglishAsDesigned, dpi);
        const PageFit fit = FitPage(texts, dpi);
        EXPECT_EQ(fit.valueLeft, s(108));
        EXPECT_EQ(fit.mapNameLabel, (FitBox{s(10), s(71), s(54), s(13)}));
        EXPECT_EQ(fit.gameNameLabel, (FitBox{s(10), s(101), texts.gameNameLabel(0).width, s(13)}));
        EXPECT_EQ(fit.copy, (FitBox{s(255), s(95), s(75), s(25)}));
        EXPECT_EQ(fit.title, (FitBox{0, s(9), texts.title(0).width, s(13)}));
        for (int k = 0; k < kGameTypeRows; ++k)
            EXPECT_EQ(fit.captions[static_cast<std::size_t>(k)],
                      (FitBox{s(36), s(34 + 24 * k),
                              texts.captions[static_cast<std::size_t>(k)](0).width, s(13)}));
        EXPECT_EQ(fit.shot, (FitBox{s(150), s(34), s(160), s(120)}));
    }
}

TEST(PageFit, TheLevelShotGivesWayToTheCaptionBesideIt) {
    // English as Wine draws it: "Search And Destroy" ends at 149, a pixel
    // from the shot as designed; the shot keeps its right edge at 310.
    EXPECT_EQ(FitPage(TextsOf(kEnglish, 96), 96).shot, (FitBox{158, 34, 152, 114}));
    const PageFit at144 = FitPage(TextsOf(kEnglish, 144), 144);
    EXPECT_EQ(at144.shot.Right(), ScaleTo(150, 144) + ScaleTo(160, 144));
    EXPECT_GE(at144.shot.left - at144.captions[3].Right(), ScaleTo(8, 144));
    // The longest caption beside the shot decides, not those below it.
    Page page = kEnglishAsDesigned;
    page.captions[5] = {{300}};
    EXPECT_EQ(FitPage(TextsOf(page, 96), 96).shot, (FitBox{150, 34, 160, 120}));
    page.captions[0] = {{120}};  // ends at 156: 146 left of 310 for the shot, 144 at 4:3
    EXPECT_EQ(FitPage(TextsOf(page, 96), 96).shot, (FitBox{166, 34, 144, 108}));
}

TEST(PageFit, ACaptionTooLongForTheSmallestShotWrapsCentredOnItsIndicator) {
    Page page = kEnglishAsDesigned;
    page.captions[2] = {{70, 40, 40}};  // 156 wide on one line, room for 138 beside the shot
    const PageFit fit = FitPage(TextsOf(page, 96), 96);
    EXPECT_EQ(fit.shot, (FitBox{182, 34, 128, 96}));
    // Two lines, 26 high, centred on the indicator at 33 + 48 .. 16 high.
    EXPECT_EQ(fit.captions[2], (FitBox{36, 76, 138, 26}));
    EXPECT_EQ(fit.captions[1].top, 58);
    EXPECT_EQ(fit.captions[3].top, 106);
}

TEST(PageFit, ALongLabelWrapsInItsColumnAndOnlyAWordTooWideMovesTheValues) {
    Page page = kEnglishAsDesigned;
    page.gameName = {{60, 50}};  // 113 on one line: two lines in the column of 92
    PageFit fit = FitPage(TextsOf(page, 96), 96);
    EXPECT_EQ(fit.valueLeft, 108);
    EXPECT_EQ(fit.gameNameLabel, (FitBox{10, 101, 92, 26}));
    page.mapName = {{28, 30}};  // two lines at its designed 54, as the designer let it wrap
    fit = FitPage(TextsOf(page, 96), 96);
    EXPECT_EQ(fit.mapNameLabel, (FitBox{10, 71, 54, 26}));
    page.mapName = {{70}};  // a word wider than its designed 54, within the column
    fit = FitPage(TextsOf(page, 96), 96);
    EXPECT_EQ(fit.mapNameLabel, (FitBox{10, 71, 70, 13}));
    EXPECT_EQ(fit.valueLeft, 108);
    page.mapName = {{120}};  // one word wider than the column: the values move right of it
    fit = FitPage(TextsOf(page, 96), 96);
    EXPECT_EQ(fit.valueLeft, 10 + 120 + 6);
    EXPECT_EQ(fit.mapNameLabel, (FitBox{10, 71, 120, 13}));
    // Three lines would not fit into a row of 30: the column widens to two.
    page.mapName = {{50, 50, 50}};
    fit = FitPage(TextsOf(page, 96), 96);
    EXPECT_EQ(fit.valueLeft, 10 + 103 + 6);
    EXPECT_EQ(fit.mapNameLabel, (FitBox{10, 71, 103, 26}));
}

TEST(PageFit, CopyGrowsToTheLeftForALongerCaption) {
    Page page = kEnglishAsDesigned;
    page.copy = {{64}};  // "Копировать" and its frame: 80 of the 75
    EXPECT_EQ(FitPage(TextsOf(page, 96), 96).copy, (FitBox{250, 95, 80, 25}));
    EXPECT_EQ(FitPage(TextsOf(page, 144), 144).copy.Right(), ScaleTo(255, 144) + ScaleTo(75, 144));
}

}  // namespace
}  // namespace zmi::page
