/*
 * Checks how a PlotAxis follows the values given to Track and how pausing, resuming and zooming
 * change its range. Two set-ups are used throughout: an X axis that scrolls at a fixed span and a
 * Y axis that widens to take in new extremes. Pause stores the range and stops tracking, and
 * Resume goes back to the stored range unless RestoreValuesOnResume is off.
 */
#include "PlotAxis.h"

#include "Error.h"

#include <QTest>

Q_DECLARE_METATYPE(QList<double>)

namespace {

// Covers 0 .. 100. The first tracked value outside the range becomes Min; later ones scroll just
// far enough to be seen.
PlotAxis xAxis() { return PlotAxis("X-Axis 1", 0, 100, iptsScrollSmooth, ipafsAuto); }
// Covers -2.5 .. 2.5, as the second number is the span and not the upper end.
PlotAxis yAxis() { return PlotAxis("Y-Axis 1", -2.5, 5, iptsScaleMinMax, ipafsNone); }

} // namespace

class TestPlotAxis : public QObject {
    Q_OBJECT
private slots:
    void tracking_data();
    void tracking();
    void pausedAxesStayAndResumeRestores();
    void pauseTwiceKeepsFirstRange();
    void resumeWithoutRestoreKeepsUserRange();
    void badSpanIsRefused();
    void zoomKeepsCentre();
};

void TestPlotAxis::tracking_data()
{
    QTest::addColumn<bool>("isX");
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("span");

    QTest::newRow("x first point 0 stays") << true << QList<double>{0} << 0.0 << 100.0;
    QTest::newRow("x = 100 does not scroll") << true << QList<double>{0, 50, 100} << 0.0 << 100.0;
    QTest::newRow("x = 101 shows 1..101") << true << QList<double>{0, 100, 101} << 1.0 << 100.0;
    QTest::newRow("x scrolls by the overshoot") << true << QList<double>{0, 250} << 150.0 << 100.0;
    QTest::newRow("x first point 500 jumps to 500..600") << true << QList<double>{500} << 500.0 << 100.0;
    QTest::newRow("x 500 then 600 stays") << true << QList<double>{500, 600} << 500.0 << 100.0;
    QTest::newRow("x 500 then 601 scrolls") << true << QList<double>{500, 601} << 501.0 << 100.0;
    // 65535 scrolls Min to 65435; the 0 that follows lies below the range and becomes Min itself.
    QTest::newRow("x wrap to 0 jumps back") << true << QList<double>{0, 65535, 0} << 0.0 << 100.0;
    // 300 scrolls the view to 200 .. 300, and 120 then lies below it.
    QTest::newRow("x behind the range moves Min onto it") << true << QList<double>{0, 300, 120} << 120.0 << 100.0;
    QTest::newRow("x first point -5 aligns") << true << QList<double>{-5} << -5.0 << 100.0;

    QTest::newRow("y inside stays") << false << QList<double>{0, 2.5, -2.5} << -2.5 << 5.0;
    QTest::newRow("y largest sample raises the top")
        << false << QList<double>{2.51658201217651} << -2.5 << 2.51658201217651 + 2.5;
    QTest::newRow("y 3.0 raises the top") << false << QList<double>{3.0} << -2.5 << 5.5;
    // 3.0 widens the range to -2.5 .. 3.0, a span of 5.5. Moving the bottom to -3.0 keeps that
    // span, so the top drops to 2.5.
    QTest::newRow("y then -3.0 moves the bottom") << false << QList<double>{3.0, -3.0} << -3.0 << 5.5;
    // With the top back at 2.5, 2.6 lies outside again, and the span becomes 2.6 + 3.0 = 5.6.
    QTest::newRow("y then 2.6 raises again") << false << QList<double>{3.0, -3.0, 2.6} << -3.0 << 5.6;
    QTest::newRow("y never narrows") << false << QList<double>{10, 0, 1} << -2.5 << 12.5;
    QTest::newRow("y first point outside is not aligned") << false << QList<double>{100} << -2.5 << 102.5;
}

void TestPlotAxis::tracking()
{
    QFETCH(bool, isX);
    QFETCH(QList<double>, values);
    QFETCH(double, min);
    QFETCH(double, span);
    PlotAxis a = isX ? xAxis() : yAxis();
    for (double v : values)
        a.Track(v);
    QCOMPARE(a.Min(), min);
    QCOMPARE(a.Span(), span);
    QVERIFY(a.HasTracked());
}

void TestPlotAxis::pausedAxesStayAndResumeRestores()
{
    PlotAxis x = xAxis();
    x.Track(0);
    x.Track(150); // 50 .. 150
    x.Pause();
    // Ignored while paused; otherwise Min would move to 300.
    x.Track(400);
    QCOMPARE(x.Min(), 50.0);
    QVERIFY(!x.TrackingEnabled());
    x.Scroll(-30); // the user moves the view while paused
    x.Zoom(2);
    x.Resume();
    QCOMPARE(x.Min(), 50.0);
    QCOMPARE(x.Span(), 100.0);
    QVERIFY(x.TrackingEnabled());
    x.Track(401); // the next point moves it from there
    QCOMPARE(x.Min(), 301.0);

    // The first-point rule waits for the first value tracked while not paused.
    PlotAxis fresh = xAxis();
    fresh.Pause();
    fresh.Track(500);
    QVERIFY(!fresh.HasTracked());
    fresh.Resume();
    fresh.Track(500);
    // Had the paused value counted as the first, this one would scroll Min to 400 instead of
    // aligning it to 500.
    QCOMPARE(fresh.Min(), 500.0);
}

void TestPlotAxis::pauseTwiceKeepsFirstRange()
{
    PlotAxis y = yAxis();
    y.Pause();
    y.SetSpan(1);
    // If the second Pause stored the range again, Resume would bring back the span of 1.
    y.Pause(); // the cursor button pauses again
    y.Resume();
    QCOMPARE(y.Span(), 5.0);
}

void TestPlotAxis::resumeWithoutRestoreKeepsUserRange()
{
    PlotAxis y = yAxis();
    y.RestoreValuesOnResume = false;
    y.Pause();
    y.SetMin(7);
    y.Resume();
    QCOMPARE(y.Min(), 7.0);
}

void TestPlotAxis::badSpanIsRefused()
{
    PlotAxis y = yAxis();
    QVERIFY_THROWS_EXCEPTION(VarnelError, y.SetSpan(0));
    QVERIFY_THROWS_EXCEPTION(VarnelError, y.SetSpan(-1));
    QVERIFY_THROWS_EXCEPTION(VarnelError, y.SetSpan(qInf()));
    // A refused span leaves the old one in place.
    QCOMPARE(y.Span(), 5.0);
}

void TestPlotAxis::zoomKeepsCentre()
{
    PlotAxis x = xAxis();
    // The factor multiplies the span, and Min moves by half the difference: 0 + (100 - 50) / 2 =
    // 25. Zooming by 2 reverses this exactly.
    x.Zoom(0.5);
    QCOMPARE(x.Min(), 25.0);
    QCOMPARE(x.Span(), 50.0);
    x.Zoom(2);
    QCOMPARE(x.Min(), 0.0);
    QCOMPARE(x.Span(), 100.0);
}

QTEST_GUILESS_MAIN(TestPlotAxis)
#include "tst_plotaxis.moc"
