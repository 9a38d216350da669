// The core's pictures as Qt takes them: 0xAARRGGBB with straight alpha is
// QImage::Format_ARGB32 as it is.
#pragma once

#include "picture/picture.h"

#include <QImage>

namespace zmi::kde {

inline QImage QImageOf(const picture::Image& image) {
    const QImage view(reinterpret_cast<const uchar*>(image.pixels.data()), image.width,
                      image.height, image.width * 4, QImage::Format_ARGB32);
    // A copy of its own: the view borrows the pixels of an image that goes.
    return view.copy();
}

}  // namespace zmi::kde
