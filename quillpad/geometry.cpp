/*
 * Integer arithmetic on sizes and rectangles with no shared state: each result depends on the
 * arguments alone, so the functions can be called in any order.
 */
#include "geometry.h"

#include <algorithm>

namespace QpGeometry {

int twipsPerPixel(int dpi) { return std::max(1, 1440 / (dpi > 0 ? dpi : 96)); }

int twipsToPixels(int twips, int dpi) { return twips / twipsPerPixel(dpi); }

int pixelsToTwips(int pixels, int dpi) { return pixels * twipsPerPixel(dpi); }

QRect cascadePlace(QSize area, int step, int k) {
    const QSize size(std::max(area.width() * 2 / 3, 320), std::max(area.height() * 2 / 3, 200));
    step = std::max(step, 1);
    // The axis with less room decides how many steps fit, plus one for the corner itself. An area
    // of 1000 x 700 with step 20 gives 666 x 466 windows and 12 places, so k = 12 is back at
    // offset 0.
    const int room = std::max(
        1,
        std::min((area.width() - size.width()) / step, (area.height() - size.height()) / step) + 1);
    const int offset = (k % room) * step;
    return {offset, offset, size.width(), size.height()};
}

QRect tilePlace(QRect area, int count, int k, bool horizontal) {
    if (count <= 0 || k < 0 || k >= count)
        return {};
    // Both edges use the same rounded share, so a tile ends where the next begins: height 100 in 3
    // tiles gives 33, 33 and 34.
    if (horizontal) {
        const int top = area.height() * k / count;
        return {area.left(), area.top() + top, area.width(), area.height() * (k + 1) / count - top};
    }
    const int left = area.width() * k / count;
    return {area.left() + left, area.top(), area.width() * (k + 1) / count - left, area.height()};
}

QList<QPoint> iconPlaces(QRect area, const QList<QSize> &sizes) {
    QList<QPoint> places;
    int x = 0;
    int y = area.bottom();
    for (const QSize &size : sizes) {
        if (x > 0 && x + size.width() > area.width()) {
            x = 0;
            y -= size.height();
        }
        places.append(QPoint(x, y - size.height() + 1));
        x += size.width();
    }
    return places;
}

QRect keepInside(QRect wanted, QRect area) {
    // Cutting the size first keeps each upper bound below from falling under its lower one, which
    // std::clamp requires.
    wanted.setSize(wanted.size().boundedTo(area.size()));
    wanted.moveLeft(std::clamp(wanted.left(), area.left(), area.right() - wanted.width() + 1));
    wanted.moveTop(std::clamp(wanted.top(), area.top(), area.bottom() - wanted.height() + 1));
    return wanted;
}

} // namespace QpGeometry
