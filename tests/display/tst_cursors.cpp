/*
 * Checks the chart's A/B cursor pair from the plain hit test up to real mouse and key input. The
 * first tests need no window: they ask a CursorPair about pixels on a fixed ScaleMap, or let a
 * CursorTable measure a PlotModel filled with a known sine. The later ones show a TiPlot, send
 * events to its canvas and read the same pair back through a reference, so a change shows without
 * fetching it again. The statistics and clipboard tests then check that other windows take their
 * range and values from that pair. Expected numbers follow from the 1.5 sample step and the
 * default 100 wide view.
 */
#include "CursorPairInput.h"
#include "CursorTable.h"
#include "CursorsWindow.h"
#include "NaturalSpline.h"
#include "PlotCanvas.h"
#include "PlotModel.h"
#include "StatisticsWindow.h"
#include "TiPlot.h"
#include "UnitFormat.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QTest>
#include <cmath>
#include <numbers>

// Qt Test runs a slot ending in _data before the test of the same name, then the test once for
// each row. Each test builds its own model or chart, so none relies on what an earlier one left
// behind.
class TestCursors : public QObject {
    Q_OBJECT
private slots:
    void pressReach_data();
    void pressReach();
    void sideOfTheView_data();
    void sideOfTheView();
    void valuesAreTheSplineAtTheCursors();
    void aGapReadsNone();
    void valuesShowInTheChannelsUnit();
    void toggleShowsThemAtThirdsWithTheirWindow();
    void pressNearALineTakesItInAnyMode_data();
    void pressNearALineTakesItInAnyMode();
    void keysPutThemAtThePointer();
    void statisticsBetweenTheCursors();
    void copyIsTabSeparated();
};

namespace {

// 0..100 over 1000 pixels: ten pixels a unit.
const ScaleMap map(0, 100, -1, 2, QRectF(0, 0, 1000, 100));

// Channel 1 a sine of period 40 over x 0..199, sampled every 1.5 x (the
// spline has work to do between points); channel 2 the same with a gap at
// x 60..70; the other channels empty.
void fill(PlotModel &m)
{
    // i runs from 0 to 133, so the channel gets 134 points, the last at x = 199.5. The statistics
    // test counts on this number.
    for (int i = 0; i * 1.5 < 200; ++i) {
        const double x = i * 1.5, y = std::sin(2 * std::numbers::pi * x / 40);
        m.Channel(0).Append(x, y);
        m.Channel(1).Append(x, 0.5 * y);
        // Marks the seven points from 60 to 69 (60, 61.5, ... 69). MarkLastNull acts on the point
        // just appended, so it has to follow the Append.
        if (x >= 60 && x <= 70)
            m.Channel(1).MarkLastNull();
    }
}

// The chart with its measure buttons on screen at 600 by 400, the cursors shown.
bool showWithCursors(TiPlot &plot)
{
    // Returns a bool instead of using QVERIFY, which on failure does a bare return from the
    // function it stands in. The caller has to wrap the call in QVERIFY, or a window that never
    // appeared goes unnoticed.
    plot.AddMeasureButtons();
    plot.resize(600, 400);
    plot.show();
    if (!QTest::qWaitForWindowExposed(&plot))
        return false;
    plot.SetCursorsShown(true);
    return true;
}

} // namespace

void TestCursors::pressReach_data()
{
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<double>("px");
    QTest::addColumn<int>("taken");
    // On this map A at x = 30 lies at pixel 300 and B at 60 at pixel 600. The rows pin the reach:
    // 4 pixels to either side still takes a line, 5 does not.
    QTest::newRow("on A") << 30.0 << 60.0 << 300.0 << int(CursorPair::A);
    QTest::newRow("4 px right of B") << 30.0 << 60.0 << 604.0 << int(CursorPair::B);
    QTest::newRow("4 px left of A") << 30.0 << 60.0 << 296.0 << int(CursorPair::A);
    QTest::newRow("5 px off") << 30.0 << 60.0 << 305.0 << int(CursorPair::None);
    QTest::newRow("between them") << 30.0 << 60.0 << 450.0 << int(CursorPair::None);
    // B at 30.5 is pixel 305, so a press at 304 is 4 pixels from A but 1 from B. Both are in reach
    // and the distance decides, not the order.
    QTest::newRow("both near: the nearer") << 30.0 << 30.5 << 304.0 << int(CursorPair::B);
    QTest::newRow("both on one x: A") << 30.0 << 30.0 << 301.0 << int(CursorPair::A);
    // x = -50 maps to pixel -500. A line clamped to the view's edge would wrongly be taken by this
    // press at pixel 0.
    QTest::newRow("off view is out of reach") << -50.0 << 60.0 << 0.0 << int(CursorPair::None);
}

void TestCursors::pressReach()
{
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(double, px);
    QFETCH(int, taken);
    CursorPair c{true, a, b};
    QCOMPARE(int(c.Near(map, px)), taken);
    // The same press that may have hit a line must find none once the pair is hidden, though a and
    // b keep their values.
    c.shown = false;
    QCOMPARE(int(c.Near(map, px)), int(CursorPair::None));
}

void TestCursors::sideOfTheView_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<int>("side");
    QTest::newRow("left of it") << -0.5 << int(CursorPair::Side::Left);
    // Both edges count as inside, so a cursor exactly at 0 or 100 is not reported as being off the
    // view.
    QTest::newRow("on the left edge") << 0.0 << int(CursorPair::Side::Inside);
    QTest::newRow("inside") << 42.0 << int(CursorPair::Side::Inside);
    QTest::newRow("on the right edge") << 100.0 << int(CursorPair::Side::Inside);
    QTest::newRow("right of it") << 1e9 << int(CursorPair::Side::Right);
}

void TestCursors::sideOfTheView()
{
    QFETCH(double, x);
    QFETCH(int, side);
    const CursorPair c{true, x, 50};
    QCOMPARE(int(c.SideOf(CursorPair::A, map)), side);
}

void TestCursors::valuesAreTheSplineAtTheCursors()
{
    PlotModel m;
    fill(m);
    // The whole run's spline, solved at once.
    std::vector<double> xs, ys;
    for (qsizetype i = 0; i < m.Channel(0).Count(); ++i) {
        xs.push_back(m.Channel(0).Point(i).x);
        ys.push_back(m.Channel(0).Point(i).y);
    }
    // An independent reference: one solve over all 134 points, against which the table's values
    // must agree to 1e-9.
    NaturalSpline whole;
    whole.Solve(xs.data(), ys.data(), qsizetype(xs.size()));

    const CursorPair c{true, 37.3, 121.7};
    CursorTable t;
    // A span of 3 covers just two sample steps and 5000 far more than the data, so a table that
    // measured only the points in view would give different values here.
    for (double span : {100.0, 3.0, 5000.0}) {
        // Whatever the zoom.
        m.XAxis().SetSpan(span);
        t.Measure(m, c);
        QCOMPARE(t.RowCount(), 8);
        // 37.3 lies between the samples at 36 and 37.5, and 121.7 between 121.5 and 123, so
        // neither value can be read straight from a point.
        QCOMPARE(t.RowAt(0).a, SplineValueAt(m.Channel(0).Points(), 37.3));
        QCOMPARE(t.RowAt(0).b, SplineValueAt(m.Channel(0).Points(), 121.7));
        QVERIFY(std::abs(*t.RowAt(0).a - whole.Value(37.3)) < 1e-9);
        QVERIFY(std::abs(*t.RowAt(0).b - whole.Value(121.7)) < 1e-9);
        QCOMPARE(*t.RowAt(0).Delta(), *t.RowAt(0).b - *t.RowAt(0).a);
        // Near the sine, as the spline through it is.
        QVERIFY(std::abs(*t.RowAt(0).a - std::sin(2 * std::numbers::pi * 37.3 / 40)) < 1e-3);
    }
    QCOMPARE(t.XUnit(), QStringLiteral("x")); // no timeline: no seconds
    QVERIFY(!t.DeltaSeconds());
    QCOMPARE(t.DeltaX(), 121.7 - 37.3);
}

void TestCursors::aGapReadsNone()
{
    PlotModel m;
    fill(m);
    CursorTable t;
    // 64.5 is itself a sample (43 * 1.5) and is null in channel 2, while 121.7 is well past the
    // gap. Row 1 therefore has a value at B only, and its difference must read as none too.
    t.Measure(m, CursorPair{true, 64.5, 121.7});
    QVERIFY(t.RowAt(0).a);
    QVERIFY(!t.RowAt(1).a); // in channel 2's gap
    QVERIFY(t.RowAt(1).b);
    QVERIFY(!t.RowAt(2).a); // an empty channel
    QCOMPARE(t.Cell(1, CursorTable::AtA), QStringLiteral("–"));
    QCOMPARE(t.Cell(1, CursorTable::DeltaY), QStringLiteral("–"));
    QCOMPARE(t.Cell(2, CursorTable::AtB), QStringLiteral("–"));
    QVERIFY(t.Cell(1, CursorTable::AtB).endsWith(QLatin1String("V")));
    QVERIFY(t.Summary().last().endsWith(QStringLiteral("–"))); // 1/Δx without times
}

void TestCursors::valuesShowInTheChannelsUnit()
{
    // gain × volts + offset at A and B; their difference has no offset. A
    // channel hidden in the chart is not read.
    PlotModel m;
    fill(m);
    ChannelUnit force;
    force.symbol = QStringLiteral("N");
    force.gain = 10;
    force.offset = 1;
    m.Channel(0).SetUnit(force);
    CursorTable t;
    t.Measure(m, CursorPair{true, 37.3, 121.7});
    // The row holds volts; gain and offset come in only when a cell is made into text. That is why
    // the expected strings apply 10 and 1 to a and b here.
    const double a = *t.RowAt(0).a, b = *t.RowAt(0).b;
    QCOMPARE(t.Cell(0, CursorTable::AtA), UnitFormat::Readable(10 * a + 1, QStringLiteral("N"), 6));
    QCOMPARE(t.Cell(0, CursorTable::AtB), UnitFormat::Readable(10 * b + 1, QStringLiteral("N"), 6));
    QCOMPARE(t.Cell(0, CursorTable::DeltaY), UnitFormat::Readable(10 * (b - a), QStringLiteral("N"), 6));
    QVERIFY(t.Cell(1, CursorTable::AtB).endsWith(QLatin1String("V")));
    m.SetShown(1, false);
    t.Measure(m, CursorPair{true, 37.3, 121.7});
    // Rows count shown channels, not channel numbers: with channel 2 hidden, row 1 is channel 3.
    QCOMPARE(t.RowCount(), 7);
    QCOMPARE(t.Cell(1, CursorTable::Name), QStringLiteral("Channel 3"));
}

void TestCursors::toggleShowsThemAtThirdsWithTheirWindow()
{
    TiPlot plot;
    plot.AddMeasureButtons();
    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    // With the default span of 100 the view is 300 to 400, which puts A at 333.3 and B at 366.7.
    plot.Model().XAxis().SetMin(300);
    QAction *toggle = plot.Button(QStringLiteral("Cursors A/B"));
    QVERIFY(toggle && toggle->isCheckable());
    toggle->trigger();
    const CursorPair &c = plot.Canvas()->Cursors().Pair();
    QVERIFY(c.shown);
    QCOMPARE(c.a, 300 + 100 / 3.0);
    QCOMPARE(c.b, 300 + 200 / 3.0);
    CursorsWindow *w = plot.ShowCursors();
    QVERIFY(w->isVisible());
    QCOMPARE(w->windowTitle(), QStringLiteral("Cursors"));
    // They keep their x while the data scrolls the view.
    for (int x = 0; x < 1000; ++x)
        plot.Channel(0).Append(x, 0);
    // The newest point is at 999, so the tracking view now starts at 999 - 100. A has stayed at
    // 333.3, which is outside it.
    QCOMPARE(plot.Model().XAxis().Min(), 899.0);
    QCOMPARE(c.a, 300 + 100 / 3.0);
    toggle->trigger();
    QVERIFY(!c.shown);
    QVERIFY(!w->isVisible());
}

void TestCursors::pressNearALineTakesItInAnyMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("none") << int(PlotCanvas::Mode::None);
    QTest::newRow("scroll") << int(PlotCanvas::Mode::Scroll);
    QTest::newRow("zoom") << int(PlotCanvas::Mode::Zoom);
    QTest::newRow("zoom box") << int(PlotCanvas::Mode::ZoomBox);
}

void TestCursors::pressNearALineTakesItInAnyMode()
{
    QFETCH(int, mode);
    TiPlot plot;
    QVERIFY(showWithCursors(plot));
    PlotCanvas *canvas = plot.Canvas();
    canvas->SetMode(PlotCanvas::Mode(mode));
    const CursorPair &c = canvas->Cursors().Pair();
    // Taken by value before the drag, so it can serve below to show that the view has not moved.
    const ScaleMap m = canvas->Map();
    const int y = canvas->DataRect().center().y();
    // Three pixels beside the line, within reach but not on it. The line follows the pointer
    // itself: it ends at onA + 60, without keeping the 3 pixel offset.
    const QPoint onA(int(std::lround(m.XToPixel(c.a))) + 3, y);
    QTest::mousePress(canvas, Qt::LeftButton, {}, onA);
    QTest::mouseMove(canvas, onA + QPoint(60, 0));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, onA + QPoint(60, 0));
    QCOMPARE(c.a, m.PixelToX(onA.x() + 60));
    // The view stayed as it was: the press was the cursor's, not the mode's.
    QCOMPARE(canvas->Map(), m);
    QVERIFY(plot.Model().XAxis().TrackingEnabled());

    // Away from both lines the mode's drag works as before.
    const double b = c.b;
    // Thirty pixels is well beyond the reach of B, so this press goes to the mode.
    const QPoint away(int(std::lround(m.XToPixel(c.b))) + 30, y);
    QTest::mousePress(canvas, Qt::LeftButton, {}, away);
    QTest::mouseMove(canvas, away + QPoint(40, -40));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, away + QPoint(40, -40));
    QCOMPARE(c.b, b);
    // In mode None the drag does nothing and tracking stays on; scroll, zoom and zoom box each
    // turn it off.
    QCOMPARE(plot.Model().XAxis().TrackingEnabled(), PlotCanvas::Mode(mode) == PlotCanvas::Mode::None);
}

void TestCursors::keysPutThemAtThePointer()
{
    TiPlot plot;
    QVERIFY(showWithCursors(plot));
    PlotCanvas *canvas = plot.Canvas();
    canvas->setFocus();
    const CursorPair &c = canvas->Cursors().Pair();
    const QRect d = canvas->DataRect();
    const QPoint at(d.left() + 50, d.center().y()), other(d.right() - 20, d.top() + 10);
    // A key press carries no position, so the real pointer has to be moved before each key.
    QCursor::setPos(canvas->mapToGlobal(at));
    QTest::keyClick(canvas, Qt::Key_1);
    QCOMPARE(c.a, canvas->Map().PixelToX(at.x()));
    QCursor::setPos(canvas->mapToGlobal(other));
    QTest::keyClick(canvas, Qt::Key_2);
    QCOMPARE(c.b, canvas->Map().PixelToX(other.x()));

    // Over the axes, or with a modifier, the keys do nothing to them.
    const double a = c.a;
    // Ten pixels left of the data area is over the axis. One comparison after both presses covers
    // this case and the Ctrl one.
    QCursor::setPos(canvas->mapToGlobal(QPoint(d.left() - 10, d.center().y())));
    QTest::keyClick(canvas, Qt::Key_1);
    QCursor::setPos(canvas->mapToGlobal(at + QPoint(100, 0)));
    QTest::keyClick(canvas, Qt::Key_1, Qt::ControlModifier);
    QCOMPARE(c.a, a);
    // Hidden cursors take no keys.
    plot.SetCursorsShown(false);
    // The pointer is still inside the data area and no modifier is held, so only the hidden state
    // can stop this key.
    QTest::keyClick(canvas, Qt::Key_1);
    QCOMPARE(c.a, a);
}

void TestCursors::statisticsBetweenTheCursors()
{
    TiPlot plot;
    plot.AddMeasureButtons();
    plot.show();
    fill(plot.Model());
    // Paused so that the view set next stays put: 0 to 200 takes in all 134 points.
    plot.PauseAll();
    plot.Model().XAxis().SetMin(0);
    plot.Model().XAxis().SetSpan(200);
    StatisticsWindow *s = plot.ShowStatistics();
    s->SetRangeChoice(StatisticsRange::Choice::BetweenCursors);
    // Cursors off: the view.
    QCOMPARE(s->Table().Cell(0, StatisticsTable::Points), QStringLiteral("134"));
    plot.SetCursorsShown(true);
    // A is put to the right of B on purpose: the range must come out as 30.1 to 120.2 whichever
    // cursor is on the left.
    plot.Canvas()->Cursors().Set(CursorPair::A, 120.2);
    plot.Canvas()->Cursors().Set(CursorPair::B, 30.1);
    s->Refresh();
    StatisticsTable between;
    between.Measure(plot.Model(), 30.1, 120.2);
    for (int c = 0; c < StatisticsTable::Columns; ++c)
        QCOMPARE(s->Table().Cell(0, c), between.Cell(0, c));
    // The samples from 31.5 (21 * 1.5) to 120 (80 * 1.5) are 80 - 21 + 1 = 60.
    QCOMPARE(s->Table().Cell(0, StatisticsTable::Points), QStringLiteral("60")); // x 31.5 .. 120
    s->SetRangeChoice(StatisticsRange::Choice::View);
    s->Refresh();
    QCOMPARE(s->Table().Cell(0, StatisticsTable::Points), QStringLiteral("134"));
}

void TestCursors::copyIsTabSeparated()
{
    PlotModel m;
    fill(m);
    CursorPairInput cursors;
    // A view from 0 to 120 puts the cursors at its thirds, 40 and 80, hence the 40 for both A and
    // Δx below.
    cursors.SetShown(true, 0, 120);
    CursorsWindow w(m, cursors);
    w.show();
    w.CopyTable();
    const QStringList lines = QGuiApplication::clipboard()->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Four summary lines, the column header and one line for each of the eight channels. The
    // summary's last column is a dash because the model has no timeline to give times.
    QCOMPARE(lines.size(), 4 + 1 + 8);
    QCOMPARE(lines[0], QStringLiteral("A\t40 x\t–"));
    QCOMPARE(lines[2], QStringLiteral("Δx\t40 x\t–"));
    QCOMPARE(lines[4], QStringLiteral("Channel\tAt A\tAt B\tΔy (B − A)"));
    QCOMPARE(lines[5].split(QLatin1Char('\t')).size(), 4);
    QVERIFY(lines[5].startsWith(QLatin1String("Channel 1\t")));
    QCOMPARE(w.Table().Text(), QGuiApplication::clipboard()->text());
}

// The tests show widgets and use the clipboard, so they need the full application object this
// macro sets up, not the guiless or appless variants.
QTEST_MAIN(TestCursors)
#include "tst_cursors.moc"
