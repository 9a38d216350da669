#include "mapinfo/thumbnail.h"

#include <algorithm>

namespace zmi::thumbnail {

std::optional<picture::Image> FirstLevelShot(const TMapInfo& table, picture::Size target) {
    // The maps' pictures share one budget, so that an archive of many large
    // damaged ones costs a file manager no more than a few of them.
    TPictureBudget budget;
    for (int i = 0; i < table.Count && !budget.spent; ++i) {
        const TLevelShotCheck stored = table.CheckLevelShot(i, budget);
        if (!stored.Shot) continue;
        if (auto image = picture::DecodeFor(stored.Shot->Format, stored.Shot->View(), target))
            return image;
    }
    return std::nullopt;
}

picture::Size FitFourByThree(picture::Size box) {
    // In 64 bits: a height near INT_MAX times four does not fit an int.
    const long long width =
        std::max<long long>(1, std::min<long long>(box.width, box.height * 4LL / 3));
    // A 200 x 90 box gives min(200, 120) = 120 wide and 120 * 3 / 4 = 90 high.
    return {static_cast<int>(width), static_cast<int>(std::max<long long>(1, width * 3 / 4))};
}

std::optional<picture::Image> Make(const TMapInfo& table, picture::Size box) {
    const picture::Size size =
        FitFourByThree({std::min(box.width, kLargest), std::min(box.height, kLargest)});
    std::optional<picture::Image> image = FirstLevelShot(table, size);
    if (!image) return std::nullopt;
    return picture::Scale(*image, size.width, size.height);
}

}  // namespace zmi::thumbnail
