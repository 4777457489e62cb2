// Window geometry: twips and pixels, Cascade, Tile, Arrange Icons, and a
// stored frame kept on the screen.
#include "geometry.h"

#include <QtTest>

using namespace QpGeometry;

class GeometryTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void twips();
    void cascade();
    void tiles();
    void icons();
    void keptInside();
};

void GeometryTest::twips() {
    // clang-format off
    const struct { int dpi, perPixel, twips, pixels; } cases[] = {
        {96,   15, 6000, 400},
        {0,    15, 6000, 400}, // unknown: 96 dpi
        {-5,   15, 15,   1},
        {120,  12, 6000, 500},
        {100,  14, 6000, 428}, // whole twips a pixel, as stored figures were written
        {2000, 1,  20,   20},  // never below one twip a pixel
    };
    // clang-format on
    for (const auto &c : cases) {
        QCOMPARE(twipsPerPixel(c.dpi), c.perPixel);
        QCOMPARE(twipsToPixels(c.twips, c.dpi), c.pixels);
        QCOMPARE(pixelsToTwips(c.pixels, c.dpi), c.pixels * c.perPixel);
    }
}

void GeometryTest::cascade() {
    // 900 x 600: windows of 600 x 400 with room for 12 steps across and 8
    // down, so nine places; the tenth window starts again at the corner.
    const QSize area(900, 600);
    // clang-format off
    const struct { int k; QRect place; } cases[] = {
        {0,  {0, 0, 600, 400}},
        {1,  {25, 25, 600, 400}},
        {8,  {200, 200, 600, 400}},
        {9,  {0, 0, 600, 400}},
        {10, {25, 25, 600, 400}},
    };
    // clang-format on
    for (const auto &c : cases)
        QCOMPARE(cascadePlace(area, 25, c.k), c.place);
    // A small area still gets windows of 320 x 200, all at the corner.
    QCOMPARE(cascadePlace(QSize(300, 150), 25, 3), QRect(0, 0, 320, 200));
}

void GeometryTest::tiles() {
    const QRect area(0, 0, 100, 301);
    // clang-format off
    const struct { int count, k; bool horizontal; QRect place; } cases[] = {
        {1, 0, true,  {0, 0, 100, 301}},
        {3, 0, true,  {0, 0, 100, 100}},
        {3, 1, true,  {0, 100, 100, 100}},
        {3, 2, true,  {0, 200, 100, 101}}, // the rest goes to the last
        {3, 0, false, {0, 0, 33, 301}},
        {3, 1, false, {33, 0, 33, 301}},
        {3, 2, false, {66, 0, 34, 301}},
        {3, 3, false, {}},
        {0, 0, true,  {}},
    };
    // clang-format on
    for (const auto &c : cases)
        QCOMPARE(tilePlace(area, c.count, c.k, c.horizontal), c.place);
}

void GeometryTest::icons() {
    // Rows of 100-wide icons from the bottom left; the fourth does not fit.
    const QRect area(0, 0, 350, 400);
    const QList<QSize> sizes(4, QSize(100, 30));
    const QList<QPoint> expected{{0, 370}, {100, 370}, {200, 370}, {0, 340}};
    QCOMPARE(iconPlaces(area, sizes), expected);
    QVERIFY(iconPlaces(area, {}).isEmpty());
    // One icon wider than the area stays in the first row.
    QCOMPARE(iconPlaces(area, {QSize(500, 30)}), QList<QPoint>{QPoint(0, 370)});
}

void GeometryTest::keptInside() {
    const QRect screen(0, 0, 1024, 768);
    // clang-format off
    const struct { QRect wanted, kept; } cases[] = {
        {{100, 100, 400, 300},   {100, 100, 400, 300}},  // already inside
        {{900, 100, 400, 300},   {624, 100, 400, 300}},  // past the right edge
        {{-50, -20, 400, 300},   {0, 0, 400, 300}},      // above and left
        {{10, 10, 3000, 2000},   {0, 0, 1024, 768}},     // bigger than the screen
    };
    // clang-format on
    for (const auto &c : cases)
        QCOMPARE(keepInside(c.wanted, screen), c.kept);
    // A screen that does not start at the origin.
    QCOMPARE(keepInside(QRect(0, 0, 200, 100), QRect(1024, 0, 800, 600)), QRect(1024, 0, 200, 100));
}

QTEST_APPLESS_MAIN(GeometryTest)
#include "geometry_test.moc"
