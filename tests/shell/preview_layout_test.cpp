// The preview pane's own layout: every part inside the pane whatever its
// size, the picture at 4:3 and as large as the list leaves room for, under
// the texts in a tall pane and beside the list in a wide one.
#include "shell/preview_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <ostream>
#include <string>
#include <vector>

namespace zmi::shell {

std::ostream& operator<<(std::ostream& out, const PaneBox& b) {
    return out << "{" << b.left << ", " << b.top << ", " << b.right << ", " << b.bottom << "}";
}

namespace {

// A 16-pixel font: margins and gaps of 8, the list keeping 192 x 96.
const PaneMetrics kMetrics = PaneMetrics::ForLine(16, 4096);

bool Overlap(const PaneBox& a, const PaneBox& b) {
    return !a.Empty() && !b.Empty() && a.left < b.right && b.left < a.right && a.top < b.bottom &&
           b.top < a.bottom;
}

struct Named {
    const char* name;
    PaneBox box;
};

std::vector<Named> Parts(const PaneLayout& layout) {
    return {{"kind", layout.kind},
            {"count", layout.count},
            {"picture", layout.picture},
            {"list", layout.list},
            {"message", layout.message}};
}

TEST(PreviewLayout, EveryPartStaysInsideThePaneAndThePictureKeepsFourByThree) {
    const struct {
        int width, height;
    } kSizes[] = {
        {0, 0},        {-40, 300},    {300, -40},   {1, 1},         {10, 10},
        {16, 16},      {3, 600},      {600, 3},     {60, 60},       {200, 90},
        {300, 700},    {900, 300},    {640, 480},   {960, 1080},    {1920, 540},
        {2560, 1440},  {40000, 200},  {200, 40000}, {30000, 30000}, {INT_MAX, INT_MAX},
        {INT_MAX, 50}, {50, INT_MAX},
    };
    for (const auto& size : kSizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        const PaneLayout layout = LayOutPane(size.width, size.height, kMetrics);
        const int w = std::max(0, size.width), h = std::max(0, size.height);
        for (const auto& [name, box] : Parts(layout)) {
            SCOPED_TRACE(name);
            EXPECT_LE(0, box.left);
            EXPECT_LE(box.left, box.right);
            EXPECT_LE(box.right, w);
            EXPECT_LE(0, box.top);
            EXPECT_LE(box.top, box.bottom);
            EXPECT_LE(box.bottom, h);
        }
        if (!layout.picture.Empty()) {
            EXPECT_GE(layout.picture.Width(), kLeastPictureWidth) << layout.picture;
            EXPECT_EQ(layout.picture.Height(), layout.picture.Width() * 3 / 4) << layout.picture;
            EXPECT_LE(layout.picture.Width(), kMetrics.maxPictureWidth);
        }
        // The error text stands alone; the others never cover each other.
        const std::vector<Named> shown = {{"kind", layout.kind},
                                          {"count", layout.count},
                                          {"picture", layout.picture},
                                          {"list", layout.list}};
        for (std::size_t i = 0; i < shown.size(); ++i)
            for (std::size_t j = i + 1; j < shown.size(); ++j)
                EXPECT_FALSE(Overlap(shown[i].box, shown[j].box))
                    << shown[i].name << " " << shown[i].box << " and " << shown[j].name << " "
                    << shown[j].box;
    }
}

TEST(PreviewLayout, ATallPaneHasThePictureAcrossItAndTheListUnder) {
    const PaneLayout layout = LayOutPane(300, 700, kMetrics);
    EXPECT_EQ(layout.kind, (PaneBox{8, 8, 292, 24}));
    EXPECT_EQ(layout.count, (PaneBox{8, 24, 292, 40}));
    EXPECT_EQ(layout.picture, (PaneBox{8, 48, 292, 261}));
    EXPECT_EQ(layout.list, (PaneBox{8, 269, 292, 692}));
    EXPECT_EQ(layout.message, (PaneBox{8, 8, 292, 692}));
}

TEST(PreviewLayout, AWidePaneHasThePictureAsHighAsItCanBeAndTheListBeside) {
    const PaneLayout layout = LayOutPane(900, 300, kMetrics);
    EXPECT_EQ(layout.picture, (PaneBox{8, 48, 333, 291}));
    EXPECT_EQ(layout.list, (PaneBox{341, 48, 892, 292}));
}

TEST(PreviewLayout, APaneTooLowForPictureAndListGivesTheListAllThereIs) {
    // Under the texts are 52 pixels: less than the list keeps beneath a picture,
    // and beside it there would be room for one of 4 x 3.
    const PaneLayout layout = LayOutPane(220, 108, kMetrics);
    EXPECT_TRUE(layout.picture.Empty());
    EXPECT_EQ(layout.list, (PaneBox{8, 48, 212, 100}));
}

TEST(PreviewLayout, AShrinkingPaneCentresThePictureAboveTheListItKeeps) {
    // Wider than its height lets the picture be, not wide enough to put it beside.
    // Under the texts 384 x 244 pixels: above the list's 96 the picture may be
    // 186 x 139, beside its 192 only 184 x 138.
    const PaneLayout layout = LayOutPane(400, 300, kMetrics);
    EXPECT_EQ(layout.picture, (PaneBox{107, 48, 293, 187}));
    EXPECT_EQ(layout.list, (PaneBox{8, 195, 392, 292}));
}

TEST(PreviewLayout, APictureNeverOutgrowsTheScalersLimit) {
    const PaneLayout layout = LayOutPane(20000, 20000, PaneMetrics::ForLine(16, 4096));
    EXPECT_EQ(layout.picture.Width(), 4096);
    EXPECT_EQ(layout.picture.Height(), 3072);
}

TEST(PreviewLayout, ALargerFontMakesLargerMarginsAndTextLines) {
    const PaneMetrics big = PaneMetrics::ForLine(30, 4096);
    const PaneLayout layout = LayOutPane(600, 900, big);
    EXPECT_EQ(layout.kind, (PaneBox{15, 15, 585, 45}));
    EXPECT_EQ(layout.count, (PaneBox{15, 45, 585, 75}));
    EXPECT_EQ(layout.picture.top, 90);
    // A line below 1 pixel is taken as 1.
    EXPECT_EQ(PaneMetrics::ForLine(0, 4096).line, 1);
}

TEST(PreviewLayout, APictureNarrowerThanTheLeastIsLeftOutWhateverTheFont) {
    const struct {
        int line, width, height;
        int pictureWidth;  // 0: none
    } kCases[] = {
        // 44 pixels under the texts: beside the list a picture of 58 x 43.
        {16, 400, 100, 0},
        // 56 pixels: one of 74 x 55.
        {16, 400, 112, 74},
        // 54 pixels across under the texts, 64 across.
        {16, 70, 400, 0},
        {16, 80, 400, 64},
        // Two lines of a large font are more than the least.
        {40, 600, 244, 0},
        {40, 600, 900, 560},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.line) + ": " + std::to_string(c.width) + " x " +
                     std::to_string(c.height));
        const PaneMetrics metrics = PaneMetrics::ForLine(c.line, 4096);
        EXPECT_EQ(metrics.minPictureWidth, std::max(kLeastPictureWidth, 2 * c.line));
        const PaneLayout layout = LayOutPane(c.width, c.height, metrics);
        EXPECT_EQ(layout.picture.Empty() ? 0 : layout.picture.Width(), c.pictureWidth)
            << layout.picture;
        // Without a picture the list takes all there is under the texts.
        if (layout.picture.Empty()) {
            EXPECT_EQ(layout.list.Width(), c.width - 2 * metrics.margin);
        }
    }
}

TEST(PreviewLayout, ColumnsFillTheListAndCutTheirCellsBeforeTheirCaptions) {
    // Captions of 60, 50 and 70 pixels, cells of 80, 60 and 200; each takes 16 more.
    const std::vector<ColumnNeed> kNeeds = {{60, 80}, {50, 60}, {70, 200}};
    const struct {
        const char* what;
        int width;
        std::vector<int> widths;
        std::vector<bool> cut;
    } kCases[] = {
        {"all fits: the last takes the rest", 400, {96, 76, 228}, {false, false, false}},
        {"all fits exactly", 388, {96, 76, 216}, {false, false, false}},
        // 72 beyond the captions, shared as the cells want 20, 10 and 130 more.
        {"the cells give way", 300, {85, 70, 145}, {false, false, false}},
        {"the captions exactly", 228, {76, 66, 86}, {false, false, false}},
        // Shared as the captions' 76, 66 and 86.
        {"the captions give way", 200, {66, 57, 77}, {true, true, true}},
        {"one pixel short of the captions", 227, {75, 65, 87}, {true, true, false}},
        {"no room", 0, {0, 0, 0}, {true, true, true}},
        {"less than none", -50, {0, 0, 0}, {true, true, true}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const std::vector<ColumnFit> fits = FitColumns(c.width, kNeeds, kMetrics);
        ASSERT_EQ(fits.size(), kNeeds.size());
        std::vector<int> widths;
        std::vector<bool> cut;
        int sum = 0;
        for (const ColumnFit& fit : fits) {
            widths.push_back(fit.width);
            cut.push_back(fit.captionCut);
            sum += fit.width;
        }
        EXPECT_EQ(widths, c.widths);
        EXPECT_EQ(cut, c.cut);
        // No column lies out of sight, and none leaves a gap.
        EXPECT_EQ(sum, std::max(0, c.width));
    }
    EXPECT_TRUE(FitColumns(300, {}, kMetrics).empty());
    // Widths near INT_MAX neither overflow nor go negative.
    const std::vector<ColumnNeed> huge = {{INT_MAX, INT_MAX}, {INT_MAX, 0}};
    for (const ColumnFit& fit : FitColumns(INT_MAX, huge, kMetrics)) {
        EXPECT_GE(fit.width, 0);
        EXPECT_TRUE(fit.captionCut);
    }
}

}  // namespace
}  // namespace zmi::shell
