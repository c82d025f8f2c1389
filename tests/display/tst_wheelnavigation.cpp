/*
 * Checks WheelNavigation::Turn as plain arithmetic: ranges, pointer position, mode, modifier keys
 * and notches go in, and new ranges come out. turn_data() lists the cases and turn() runs each
 * from the same start ranges, while rangeStaysFinite() tries values at the limits of a double. No
 * widget or application object is involved.
 */
#include "WheelNavigation.h"

#include <QTest>
#include <limits>

using WheelNavigation::Mode;
using WheelNavigation::Ranges;

// Lets the test table store Ranges in a column and QFETCH read it back.
Q_DECLARE_METATYPE(Ranges)

namespace {

// The plot's start ranges: X 0 .. 100, Y -2.5 .. 2.5.
const Ranges Start{{0, 100}, {-2.5, 5}};

} // namespace

class TestWheelNavigation : public QObject {
    Q_OBJECT
private slots:
    void turn_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<double>("notchesX");
        QTest::addColumn<double>("notchesY");
        QTest::addColumn<Ranges>("after");
        const int zoom = int(Mode::Zoom), scroll = int(Mode::Scroll);
        const int none = Qt::NoModifier, ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier;
        // The pointer is a quarter in from the left and a quarter down from
        // the top: x 25 and y 1.25 stay under it when zooming.
        QTest::newRow("zoom in, both axes") << zoom << none << 0.0 << 4.0 << Ranges{{12.5, 50}, {-0.625, 2.5}};
        // Four notches back double the spans: x starts at 25 - 25 * 2 = -25, y at 1.25 - 3.75 * 2
        // = -6.25.
        QTest::newRow("zoom out, both axes") << zoom << none << 0.0 << -4.0 << Ranges{{-25, 200}, {-6.25, 10}};
        QTest::newRow("zoom, Ctrl: x only") << zoom << ctrl << 0.0 << 4.0 << Ranges{{12.5, 50}, Start.y};
        QTest::newRow("zoom, Shift: y only") << zoom << shift << 0.0 << 4.0 << Ranges{Start.x, {-0.625, 2.5}};
        // With Shift a wheel may report its turn as horizontal. It then counts with the opposite
        // sign, so -4 zooms in just as +4 vertical does.
        QTest::newRow("zoom, Shift with a horizontal wheel")
            << zoom << shift << -4.0 << 0.0 << Ranges{Start.x, {-0.625, 2.5}};
        QTest::newRow("zoom, Ctrl and Shift: x only") << zoom << (ctrl | shift) << 0.0 << 4.0
                                                     << Ranges{{12.5, 50}, Start.y};
        // Four notches halve the span, so half a notch scales it by 2 to the power -1/8, about
        // 0.917.
        const double eighth = std::pow(2.0, -0.125); // half a notch
        QTest::newRow("zoom, a fine wheel's part of a notch")
            << zoom << ctrl << 0.0 << 0.5 << Ranges{{25 - 25 * eighth, 100 * eighth}, Start.y};
        QTest::newRow("scroll: vertical wheel moves y up") << scroll << none << 0.0 << 1.0
                                                            << Ranges{Start.x, {-2.0, 5}};
        QTest::newRow("scroll: horizontal wheel to the left moves x down")
            << scroll << none << 1.0 << 0.0 << Ranges{{-10, 100}, Start.y};
        QTest::newRow("scroll: both wheels at once") << scroll << none << -2.0 << -1.0
                                                     << Ranges{{20, 100}, {-3.0, 5}};
        // Ctrl sends the vertical turn to x with its own sign: +1 moves x up by 10, whereas +1 on
        // the horizontal wheel moves it down.
        QTest::newRow("scroll, Ctrl: the vertical wheel moves x") << scroll << ctrl << 0.0 << 1.0
                                                                   << Ranges{{10, 100}, Start.y};
        // The vertical turn decides and the horizontal 3 is ignored: -2.5 - 2 * 0.5 = -3.5.
        QTest::newRow("scroll, Shift: y only") << scroll << shift << 3.0 << -2.0 << Ranges{Start.x, {-3.5, 5}};
        QTest::newRow("no turn") << zoom << none << 0.0 << 0.0 << Start;
    }
    void turn()
    {
        QFETCH(int, mode);
        QFETCH(int, modifiers);
        QFETCH(double, notchesX);
        QFETCH(double, notchesY);
        QFETCH(Ranges, after);
        // The pointer's fractions count from the left and from the bottom, so 0.75 is y -2.5 +
        // 0.75 * 5 = 1.25.
        const Ranges got = WheelNavigation::Turn(Start, 0.25, 0.75, Mode(mode), Qt::KeyboardModifiers(modifiers),
                                                 notchesX, notchesY);
        QCOMPARE(got.x.min, after.x.min);
        QCOMPARE(got.x.span, after.x.span);
        QCOMPARE(got.y.min, after.y.min);
        QCOMPARE(got.y.span, after.y.span);
    }

    void rangeStaysFinite()
    {
        // A span that would overflow or vanish, and a scroll past the largest
        // double, leave the axis as it was rather than handing it a range it
        // refuses.
        const double big = std::numeric_limits<double>::max() / 2;
        const Ranges huge{{-big, big}, {0, std::numeric_limits<double>::denorm_min()}};
        // 40 notches are a factor of 2 to the power 10. Multiplied by 1024 the x span overflows;
        // divided by it, the smallest double becomes 0.
        QCOMPARE(WheelNavigation::Turn(huge, 0.5, 0.5, Mode::Zoom, Qt::ControlModifier, 0, -40).x, huge.x);
        QCOMPARE(WheelNavigation::Turn(huge, 0.5, 0.5, Mode::Zoom, Qt::ShiftModifier, 0, 40).y, huge.y);
        const Ranges far{{big * 1.5, big}, Start.y};
        // 40 notches move four spans, far beyond the largest double.
        QCOMPARE(WheelNavigation::Turn(far, 0.5, 0.5, Mode::Scroll, Qt::ControlModifier, 0, 40).x, far.x);
    }
};

QTEST_APPLESS_MAIN(TestWheelNavigation)
#include "tst_wheelnavigation.moc"
