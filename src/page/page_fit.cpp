#include "page/page_fit.h"

#include <algorithm>
#include <cstddef>

namespace zmi::page {
namespace {

// A label at (left, top) whose text takes `line` on one line: as wide as
// that where it fits into `room`, else wrapped at `room`.
FitBox Label(const MeasureText& measure, int left, int top, int room) {
    const TextExtent line = measure(0);
    if (line.width <= room) return {left, top, line.width, line.height};
    const TextExtent wrapped = measure(room);
    return {left, top, std::max(room, wrapped.width), wrapped.height};
}

// The narrowest room, from `room` up, in which a label's text fits beside its
// value: every word whole and its lines no taller than the row. Its own
// width on one line always does.
int RoomNeeded(const MeasureText& measure, int room, int rowHeight) {
    const TextExtent line = measure(0);
    const auto fits = [&](int width) {
        const TextExtent wrapped = measure(width);
        return wrapped.width <= width && wrapped.height <= rowHeight;
    };
    if (line.width <= room || fits(room)) return room;
    int low = room, high = line.width;  // low does not fit, high does
    while (high - low > 1) {
        const int middle = low + (high - low) / 2;
        (fits(middle) ? high : low) = middle;
    }
    return high;
}

}  // namespace

int ScaleTo(int pixels96, int dpi) {
    // Rounded half away from zero, as the form's MulDiv rounds.
    const long long product = static_cast<long long>(pixels96) * dpi;
    const long long rounded = product >= 0 ? (product + 48) / 96 : -((-product + 48) / 96);
    return static_cast<int>(rounded);
}

PageFit FitPage(const FitTexts& texts, int dpi, const FitDesign& d) {
    const auto s = [dpi](int pixels96) { return ScaleTo(pixels96, dpi); };
    PageFit fit;

    // The labels on the left share one column up to the values; where a
    // label cannot fit into it even wrapped, the values move right for it.
    const int labelLeft = s(d.labelLeft), gap = s(d.labelGap);
    const int designedRoom = s(d.valueLeft) - gap - labelLeft;
    const int nameRow = s(d.gameNameTop) - s(d.nameTop);
    const int gameNameRow = s(d.panelTop) - s(d.gameNameTop);
    const int room = std::max(RoomNeeded(texts.mapNameLabel, designedRoom, nameRow),
                              RoomNeeded(texts.gameNameLabel, designedRoom, gameNameRow));
    fit.valueLeft = labelLeft + room + gap;
    // "Map Name:" wraps at its designed width, as designed, where its words
    // and lines fit there.
    const int mapNameWidth = s(d.mapNameWidth);
    const TextExtent mapNameWrapped = texts.mapNameLabel(mapNameWidth);
    if (mapNameWrapped.width <= mapNameWidth && mapNameWrapped.height <= nameRow)
        fit.mapNameLabel = {labelLeft, s(d.nameTop), mapNameWidth, mapNameWrapped.height};
    else
        fit.mapNameLabel = Label(texts.mapNameLabel, labelLeft, s(d.nameTop), room);
    fit.gameNameLabel = Label(texts.gameNameLabel, labelLeft, s(d.gameNameTop), room);

    // Copy keeps its right edge and grows to the left, never over the values' column.
    const int copyRight = s(d.copyLeft) + s(d.copyWidth);
    const int copyWidth = std::min(std::max(s(d.copyWidth), texts.copy(0).width + s(d.copyPadding)),
                                   copyRight - fit.valueLeft);
    fit.copy = {copyRight - copyWidth, s(d.copyTop), copyWidth, s(d.copyHeight)};

    // The panel's title above everything in it, inside its margin.
    const int panelRoom = s(d.panelWidth) - s(d.panelMargin);
    fit.title = Label(texts.title, s(d.titleLeft), s(d.titleTop), panelRoom - s(d.titleLeft));

    // The level shot keeps its right edge and its top, and gives way to the
    // longest caption beside it, at 4:3, down to its smallest size.
    const int shotTop = s(d.shotTop), shotRight = s(d.shotLeft) + s(d.shotWidth);
    const int shotLowest = shotTop + s(d.shotHeight);
    const int captionLeft = s(d.captionLeft), shotGap = s(d.shotGap);
    std::array<TextExtent, kGameTypeRows> lines;
    std::array<bool, kGameTypeRows> beside{};
    int widest = 0;
    for (int k = 0; k < kGameTypeRows; ++k) {
        const auto row = static_cast<std::size_t>(k);
        lines[row] = texts.captions[row](0);
        const int top = s(d.captionTop + d.rowPitch * k);
        beside[row] = top < shotLowest && top + lines[row].height > shotTop;
        if (beside[row]) widest = std::max(widest, captionLeft + lines[row].width);
    }
    const int shotLeft = s(d.shotLeft);
    if (widest + shotGap <= shotLeft) {
        fit.shot = {shotLeft, shotTop, s(d.shotWidth), s(d.shotHeight)};
    } else {
        // A multiple of 4 wide, so that 4:3 comes out in whole pixels.
        int width = shotRight - (widest + shotGap);
        width = std::max(width - width % 4, s(d.minShotWidth) + (4 - s(d.minShotWidth) % 4) % 4);
        fit.shot = {shotRight - width, shotTop, width, width * 3 / 4};
    }

    // Each caption on its row's line where it fits, else wrapped into the
    // room left of the level shot (or of the panel's margin), centred on
    // its indicator. Two lines take more than a row's pitch: a caption that
    // would then reach into the one above it moves down below it.
    int above = fit.title.Bottom();
    for (int k = 0; k < kGameTypeRows; ++k) {
        const auto row = static_cast<std::size_t>(k);
        const int right = beside[row] ? fit.shot.left - shotGap : panelRoom;
        const int captionRoom = right - captionLeft;
        FitBox& caption = fit.captions[row];
        if (lines[row].width <= captionRoom) {
            caption = {captionLeft, s(d.captionTop + d.rowPitch * k), lines[row].width,
                       lines[row].height};
        } else {
            const TextExtent wrapped = texts.captions[row](captionRoom);
            const int middle = s(d.indicatorTop + d.rowPitch * k) + s(d.indicatorSize) / 2;
            caption = {captionLeft, middle - wrapped.height / 2,
                       std::max(captionRoom, wrapped.width), wrapped.height};
        }
        caption.top = std::max(caption.top, above);
        above = caption.Bottom() + s(1);
    }
    return fit;
}

}  // namespace zmi::page
