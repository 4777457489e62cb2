// Window geometry as plain arithmetic, without widgets: twips (the unit of
// the sizes and positions stored in QUILLPAD.INI, 1440 to the inch) and
// pixels, the places of Cascade, Tile Horizontal/Vertical and Arrange
// Icons in the MDI area, and keeping a stored frame on the screen.
#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace QpGeometry {

// Whole twips per pixel at dpi dots per inch (15 at 96 dpi); dpi <= 0
// counts as 96. Never less than 1.
int twipsPerPixel(int dpi);
int twipsToPixels(int twips, int dpi);
int pixelsToTwips(int pixels, int dpi);

// The k-th cascaded window (k from 0) in an area of the given size: two
// thirds of the area (at least 320 x 200), each window step pixels lower and
// further right than the one before, starting again at the corner when the
// next one would not fit.
QRect cascadePlace(QSize area, int step, int k);

// The k-th of count tiles of area: horizontal tiling stacks full-width
// windows one above the other, vertical tiling puts full-height windows
// side by side. The tiles cover the area without gaps.
QRect tilePlace(QRect area, int count, int k, bool horizontal);

// Top-left corners of minimized windows of the given sizes, in order: rows
// from the bottom left of area, a new row above when the next one would
// pass the right edge.
QList<QPoint> iconPlaces(QRect area, const QList<QSize> &sizes);

// wanted moved and cut to lie within area (the screen's available part),
// so the menus and the status bar stay in reach.
QRect keepInside(QRect wanted, QRect area);

} // namespace QpGeometry
