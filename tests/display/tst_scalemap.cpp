/*
 * Checks the linear mapping between plot values and pixels in both directions, its scaling to a
 * finer pixel grid, and the logarithmic Y mapping. The `_data` methods supply rows to the test of
 * the same name, while the scaling test carries its own values. Expected pixels are worked out by
 * hand from the data rectangle, with Y growing upwards from its bottom edge.
 */
#include "ScaleMap.h"

#include <QTest>
#include <cmath>

class TestScaleMap : public QObject {
    Q_OBJECT
private slots:
    void mapsValuesAndBack_data();
    void mapsValuesAndBack();
    void scaledKeepsTheView();
    void logarithmicY_data();
    void logarithmicY();
};

void TestScaleMap::mapsValuesAndBack_data()
{
    QTest::addColumn<ScaleMap>("map");
    QTest::addColumn<QPointF>("value");
    QTest::addColumn<QPointF>("pixel");
    const QRectF data(40, 10, 500, 400); // bottom edge at 410
    const ScaleMap start(0, 100, -2.5, 5, data);
    QTest::newRow("bottom left corner") << start << QPointF(0, -2.5) << QPointF(40, 410);
    QTest::newRow("top right corner") << start << QPointF(100, 2.5) << QPointF(540, 10);
    QTest::newRow("middle") << start << QPointF(50, 0) << QPointF(290, 210);
    // Nothing is clamped to the rectangle: y 5 is 7.5 above the minimum, so 410 - 7.5 / 5 * 400 =
    // -190.
    QTest::newRow("outside the view") << start << QPointF(-10, 5) << QPointF(-10, -190);
    // Needs double precision: neighbouring floats near 4e9 are 256 apart, which would lose the
    // offset of 25.
    QTest::newRow("x in the billions")
        << ScaleMap(4e9, 100, 0, 1, data) << QPointF(4e9 + 25, 0.5) << QPointF(165, 210);
}

void TestScaleMap::mapsValuesAndBack()
{
    QFETCH(ScaleMap, map);
    QFETCH(QPointF, value);
    QFETCH(QPointF, pixel);
    QCOMPARE(map.ToPixel(value.x(), value.y()), pixel);
    QCOMPARE(map.ToValue(pixel), value);
}

void TestScaleMap::scaledKeepsTheView()
{
    // A grid twice as fine: every value lands on twice the pixel.
    const ScaleMap map(10, 50, -1, 2, QRectF(40.5, 10, 500, 400));
    const ScaleMap fine = map.Scaled(2);
    for (double x : {10.0, 22.5, 60.0})
        QCOMPARE(fine.XToPixel(x), 2 * map.XToPixel(x));
    for (double y : {-1.0, 0.25, 1.0})
        QCOMPARE(fine.YToPixel(y), 2 * map.YToPixel(y));
    // Only the pixel side scales; the value range must stay as it was.
    QCOMPARE(fine.XMin(), map.XMin());
    QCOMPARE(fine.YSpan(), map.YSpan());
}

void TestScaleMap::logarithmicY_data()
{
    // Six decades, 1 µ to 1, over 600 rows: 100 rows a decade.
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("row");
    QTest::newRow("top decade") << 1.0 << 10.0;
    QTest::newRow("bottom decade") << 1e-6 << 610.0;
    QTest::newRow("a decade in between") << 1e-3 << 310.0;
    // log10(2e-3) is about -2.7, 3.3 decades above the bottom, giving row 610 - 330 = 280.
    QTest::newRow("between decades") << 2e-3 << 310 - 100 * std::log10(2.0);
    QTest::newRow("above the range") << 10.0 << -90.0;
}

void TestScaleMap::logarithmicY()
{
    QFETCH(double, value);
    QFETCH(double, row);
    // The Y minimum and span are exponents here, -6 to 0, while LogYToPixel takes the plain value.
    const ScaleMap map(0, 24000, -6, 6, QRectF(40, 10, 500, 600));
    QCOMPARE(map.LogYToPixel(value), row);
    QCOMPARE(map.XToPixel(12000), 290.0); // frequencies stay linear
}

QTEST_GUILESS_MAIN(TestScaleMap)
#include "tst_scalemap.moc"
