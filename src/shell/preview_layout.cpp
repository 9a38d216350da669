#include "shell/preview_layout.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace zmi::shell {
namespace {

struct Extent {
    int width = 0;
    int height = 0;
    std::int64_t Area() const { return std::int64_t{width} * height; }
};

// The largest 4:3 picture within width x height, or none where it would be
// narrower than the metrics' least.
Extent FourByThree(int width, int height, const PaneMetrics& m) {
    if (width <= 0 || height <= 0) return {};
    // In 64 bits: four thirds of a side near INT_MAX does not fit an int.
    const int fitted = static_cast<int>(std::min<std::int64_t>(
        {width, std::int64_t{height} * 4 / 3, std::max(0, m.maxPictureWidth)}));
    const int tall = fitted * 3 / 4;
    if (tall <= 0 || fitted < m.minPictureWidth) return {};
    return {fitted, tall};
}

// The band of `outer` from top down, height high, cut at its bottom.
PaneBox Band(const PaneBox& outer, std::int64_t top, std::int64_t height) {
    const int from = static_cast<int>(std::min<std::int64_t>(top, outer.bottom));
    const std::int64_t to = std::int64_t{from} + std::max<std::int64_t>(0, height);
    return {outer.left, from, outer.right,
            static_cast<int>(std::min<std::int64_t>(outer.bottom, to))};
}

}  // namespace

PaneMetrics PaneMetrics::ForLine(int line, int maxPictureWidth) {
    const int height = std::max(1, line);
    const int space = std::max(2, height / 2);
    // The list keeps room for its header and a few rows, and for its first
    // columns' worth of width; a picture is at least two lines wide, and
    // never a speck. A header item takes 6 pixels each side of its caption.
    return {.line = height,
            .margin = space,
            .gap = space,
            .minListWidth = height * 12,
            .minListHeight = height * 6,
            .minPictureWidth = std::max(kLeastPictureWidth, height * 2),
            .maxPictureWidth = maxPictureWidth,
            .cellPadding = std::max(12, height)};
}

PaneLayout LayOutPane(int width, int height, const PaneMetrics& m) {
    const int w = std::max(0, width), h = std::max(0, height);
    const int margin = std::max(0, m.margin), gap = std::max(0, m.gap), line = std::max(0, m.line);
    // Within the margins, or an empty box at the pane's edge where they overlap.
    const int left = std::min(margin, w), top = std::min(margin, h);
    const PaneBox inner{left, top, std::max(left, w - margin), std::max(top, h - margin)};

    PaneLayout layout;
    layout.message = inner;
    layout.kind = Band(inner, inner.top, line);
    layout.count = Band(inner, layout.kind.bottom, line);
    const PaneBox rest = Band(inner, std::int64_t{layout.count.bottom} + gap, inner.Height());

    // The picture's room under the list or beside it, less what the list keeps.
    const auto less = [gap](int side, int kept) {
        return static_cast<int>(
            std::max<std::int64_t>(0, std::int64_t{side} - gap - std::max(0, kept)));
    };
    const Extent under = FourByThree(rest.Width(), less(rest.Height(), m.minListHeight), m);
    const Extent beside = FourByThree(less(rest.Width(), m.minListWidth), rest.Height(), m);
    if (beside.Area() > under.Area()) {
        layout.picture = {rest.left, rest.top, rest.left + beside.width, rest.top + beside.height};
        layout.list = {layout.picture.right + gap, rest.top, rest.right, rest.bottom};
    } else if (under.Area() > 0) {
        const int x = rest.left + (rest.Width() - under.width) / 2;
        layout.picture = {x, rest.top, x + under.width, rest.top + under.height};
        layout.list = {rest.left, layout.picture.bottom + gap, rest.right, rest.bottom};
    } else {
        // No room for a picture: the list takes what there is.
        layout.picture = {rest.left, rest.top, rest.left, rest.top};
        layout.list = rest;
    }
    return layout;
}

std::vector<ColumnFit> FitColumns(int width, std::span<const ColumnNeed> needs,
                                  const PaneMetrics& m) {
    std::vector<ColumnFit> fits(needs.size());
    if (needs.empty()) return fits;
    const std::int64_t room = std::max(0, width), padding = std::max(0, m.cellPadding);
    std::vector<std::int64_t> caption(needs.size()), wanted(needs.size());
    std::int64_t captions = 0, wants = 0;
    for (std::size_t i = 0; i < needs.size(); ++i) {
        caption[i] = std::max(0, needs[i].caption) + padding;
        wanted[i] = std::max<std::int64_t>(caption[i], std::max(0, needs[i].cells) + padding);
        captions += caption[i];
        wants += wanted[i];
    }
    // In 64 bits: the shares below multiply two widths.
    std::int64_t given = 0;
    for (std::size_t i = 0; i < needs.size(); ++i) {
        std::int64_t w = 0;
        if (wants <= room)
            w = wanted[i];
        else if (captions <= room)
            w = caption[i] + (wanted[i] - caption[i]) * (room - captions) / (wants - captions);
        else
            w = captions > 0 ? caption[i] * room / captions : 0;
        fits[i].width = static_cast<int>(w);
        given += w;
    }
    // What the shares leave, by rounding or as the room beyond every need, is the last one's.
    fits.back().width += static_cast<int>(std::max<std::int64_t>(0, room - given));
    for (std::size_t i = 0; i < needs.size(); ++i) fits[i].captionCut = fits[i].width < caption[i];
    return fits;
}

}  // namespace zmi::shell
