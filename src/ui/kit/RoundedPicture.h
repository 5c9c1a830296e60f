#pragma once
// A picture filling a square with rounded corners, as thumbnails and tiles show one.
// GUI thread only.

#include <QImage>
#include <QPixmap>

namespace kestrova::ui {

// `image` scaled to cover a square of `side` points, centred and cropped, its corners
// rounded by `radius` points, at `ratio` pixels per point. A null image gives a transparent
// square.
QPixmap roundedPicture(const QImage& image, int side, qreal radius, qreal ratio);

} // namespace kestrova::ui
