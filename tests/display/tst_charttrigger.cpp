#include "ChartTrigger.h"
#include "PlotCanvas.h"
#include "TiPlot.h"
#include "TriggerWindow.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSignalSpy>
#include <QTest>
#include <cmath>

namespace {

// Channel 2 of a chart gets a square wave of period 2 * half (rising edges
// at x = half - 0.5, 3 * half - 0.5, ...) from x onwards.
void feed(TiPlot &plot, qint64 &x, qint64 n, qint64 half = 100)
{
    for (const qint64 end = x + n; x < end; ++x)
        for (int k = 0; k < 8; ++k)
            plot.Channel(k).Append(double(x), k == 1 ? (x / half % 2 ? 1.0 : -1.0) : 0.25 * k);
}

// A frame as the screen gets it: the canvas's paint runs the trigger first.
QImage frame(TiPlot &plot) { return plot.Canvas()->grab().toImage(); }

TriggerSettings squareTrigger(TriggerMode mode)
{
    TriggerSettings t;
    t.on = true;
    t.source = 1;
    t.mode = mode;
    return t;
}

// 400 packets a second from x = 0.
class EvenTimeline : public XTimeline {
public:
    std::optional<double> SecondsAt(quint64 x) const override { return double(x) / 400; }
};

} // namespace

class TestChartTrigger : public QObject {
    Q_OBJECT
private slots:
    void holdsPeriodicSignalStill();
    void singleCapturesPausesAndResumeRearms();
    void turningOffReturnsToTracking();
    void onATimeAxisTheViewIsInSeconds();
    void levelAndHysteresisInTheChannelsUnit();
    void levelLineDrags();
    void readsTheShownPoints();
    void windowAndButtonDriveTheChart();
    void buttonStartsTheLevelInTheSourcesMiddle();
};

void TestChartTrigger::holdsPeriodicSignalStill()
{
    TiPlot plot;
    plot.resize(585, 497);
    // A period of 150 is no multiple of the tick step: a grid counted from 0
    // would move between triggers.
    qint64 x = 0;
    feed(plot, x, 1000, 75);
    plot.SetTrigger(squareTrigger(TriggerMode::Normal));
    QVERIFY(plot.Trigger().hysteresis); // fixed when armed: 1% of -2.5 .. 2.5
    QCOMPARE(*plot.Trigger().hysteresis, 0.05);
    const PlotAxis &axis = plot.Model().XAxis();
    QCOMPARE(axis.Span(), 100.0);
    feed(plot, x, 300, 75); // a whole view after an edge
    // Every frame shows a rising edge at 10% of the view, wherever the data
    // has got to, and the same picture: the grid counts from the trigger.
    QImage first;
    for (int f = 0; f < 20; ++f) {
        feed(plot, x, 37, 75);
        const QImage shown = frame(plot).copy(plot.Canvas()->DataRect());
        if (f == 0)
            first = shown;
        QCOMPARE(shown, first);
        const double trigger = axis.Min() + 0.1 * axis.Span();
        QCOMPARE(std::fmod(trigger - 74.5, 150.0), 0.0);
        QVERIFY(trigger + 0.9 * axis.Span() <= double(x - 1)); // its view is whole
        QVERIFY(trigger > double(x) - 150 - 100);              // and the newest such
        QCOMPARE(plot.TriggerDriver()->Marks().x, std::optional<double>(trigger));
        QCOMPARE(axis.TickOrigin, std::optional<double>(trigger));
    }
    // Zoom keeps the trigger at its place with the new span.
    plot.ZoomAll(2);
    feed(plot, x, 1, 75);
    frame(plot);
    QCOMPARE(axis.Span(), 200.0);
    QCOMPARE(std::fmod(axis.Min() + 20 - 74.5, 150.0), 0.0);
}

void TestChartTrigger::singleCapturesPausesAndResumeRearms()
{
    TiPlot plot;
    qint64 x = 0;
    feed(plot, x, 150);
    plot.SetTrigger(squareTrigger(TriggerMode::Single));
    QSignalSpy state(plot.TriggerDriver(), &ChartTrigger::StateChanged);
    feed(plot, x, 400); // edges at 299.5 and 499.5 after arming
    frame(plot);
    const PlotAxis &axis = plot.Model().XAxis();
    QCOMPARE(plot.TriggerDriver()->Tracker().CurrentState(), TriggerTracker::State::Captured);
    QCOMPARE(axis.Min(), 299.5 - 10);
    QVERIFY(!plot.Model().YAxis().TrackingEnabled()); // paused
    QVERIFY(!state.isEmpty());
    // Nothing more is captured while paused.
    feed(plot, x, 1000);
    frame(plot);
    QCOMPARE(axis.Min(), 299.5 - 10);

    // Resume arms it again from the newest point: the next edge is caught.
    plot.ResumeAll();
    QVERIFY(plot.Model().YAxis().TrackingEnabled());
    QCOMPARE(plot.Model().XAxis().Span(), 100.0);
    frame(plot);
    QCOMPARE(plot.TriggerDriver()->Tracker().CurrentState(), TriggerTracker::State::Waiting);
    QCOMPARE(axis.Min(), 299.5 - 10); // waits where it was
    feed(plot, x, 300);
    frame(plot);
    QCOMPARE(plot.TriggerDriver()->Tracker().CurrentState(), TriggerTracker::State::Captured);
    QCOMPARE(axis.Min(), 1699.5 - 10);
}

void TestChartTrigger::onATimeAxisTheViewIsInSeconds()
{
    TiPlot plot;
    plot.Model().Channels().SetTimeline(std::make_shared<EvenTimeline>());
    qint64 x = 0;
    feed(plot, x, 1000);
    plot.SetTimeAxis(true);
    const PlotAxis &axis = plot.Model().XAxis();
    const double span = axis.Span(); // seconds
    plot.SetTrigger(squareTrigger(TriggerMode::Normal));
    feed(plot, x, 500);
    frame(plot);
    // The newest rising edge whose view is whole, in seconds, at 10% of it.
    const std::optional<double> shown = plot.TriggerDriver()->Marks().x;
    QVERIFY(shown);
    QCOMPARE(std::fmod(*shown * 400 - 99.5, 200.0), 0.0);
    QVERIFY(*shown + 0.9 * span <= double(x - 1) / 400);
    QVERIFY(*shown > double(x) / 400 - 200.0 / 400 - span);
    QCOMPARE(axis.Span(), span);
    QCOMPARE(axis.Min() + 0.1 * span, *shown);
    QCOMPARE(axis.TickOrigin, shown);
}

void TestChartTrigger::turningOffReturnsToTracking()
{
    TiPlot plot;
    qint64 x = 0;
    feed(plot, x, 500);
    plot.SetTrigger(squareTrigger(TriggerMode::Auto));
    feed(plot, x, 500);
    frame(plot);
    QVERIFY(plot.Model().XAxis().Max() < double(x - 1));
    TriggerSettings off = plot.Trigger();
    off.on = false;
    plot.SetTrigger(off);
    QVERIFY(plot.Model().XAxis().TrackingEnabled());
    feed(plot, x, 1);
    QCOMPARE(plot.Model().XAxis().Max(), double(x - 1)); // scrolls with the newest point again
    QVERIFY(!plot.TriggerDriver()->Marks().shown);
}

void TestChartTrigger::levelAndHysteresisInTheChannelsUnit()
{
    // Millivolts with an offset: level 1000 mV + 500 is 0.5 V.
    TiPlot plot;
    plot.Channel(1).SetUnit(ChannelUnit{QStringLiteral("mV"), 1000, 500});
    qint64 x = 0;
    feed(plot, x, 300);
    TriggerSettings t = squareTrigger(TriggerMode::Normal);
    t.level = 1000;
    plot.SetTrigger(t);
    // 1% of the y axis, which shows the channel in mV: -500 .. 1500 mV.
    QCOMPARE(plot.Model().YAxis().Span(), 2000.0);
    QCOMPARE(*plot.Trigger().hysteresis, 20.0);
    feed(plot, x, 200);
    frame(plot);
    QCOMPARE(plot.TriggerDriver()->Marks().level, 1000.0); // drawn where the trace reads 1000 mV
    QCOMPARE(plot.TriggerDriver()->Tracker().Search().Condition().level, 0.5);
    QCOMPARE(plot.TriggerDriver()->Tracker().Search().Condition().hysteresis, 0.02);
    // The square crosses 0.5 V just before the edge's second point.
    QCOMPARE(plot.TriggerDriver()->Tracker().Shown(), std::optional<double>(299.75));
}

void TestChartTrigger::levelLineDrags()
{
    TiPlot plot;
    plot.resize(585, 497);
    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    qint64 x = 0;
    feed(plot, x, 300);
    plot.SetTrigger(squareTrigger(TriggerMode::Normal));
    frame(plot);
    PlotCanvas *canvas = plot.Canvas();
    const ScaleMap map = canvas->Map();
    const QPoint on(canvas->DataRect().center().x(), int(std::lround(map.YToPixel(0))) + 3);
    const QPoint to(on.x(), int(std::lround(map.YToPixel(1.0))));
    QSignalSpy changed(&plot, &TiPlot::TriggerChanged);
    QTest::mousePress(canvas, Qt::LeftButton, {}, on);
    QTest::mouseMove(canvas, to);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
    QVERIFY(!changed.isEmpty());
    QVERIFY(std::abs(plot.Trigger().level - 1.0) < map.YSpan() / map.Data().height());
    // Away from the line a press does what the mode does (here nothing).
    const double level = plot.Trigger().level;
    QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(on.x(), int(map.YToPixel(-2))));
    QTest::mouseMove(canvas, to);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
    QCOMPARE(plot.Trigger().level, level);
}

void TestChartTrigger::readsTheShownPoints()
{
    // Channel 2 toggles between -1 and 1 at every point: an edge every other
    // point as recorded, none averaged over two (0 throughout).
    TiPlot plot;
    qint64 x = 0;
    const auto toggle = [&](qint64 n) {
        for (const qint64 end = x + n; x < end; ++x)
            for (int k = 0; k < 8; ++k)
                plot.Channel(k).Append(double(x), k == 1 && x % 2 ? 1.0 : k == 1 ? -1.0 : 0.0);
    };
    toggle(500);
    FilterSettings average;
    average.kind = FilterKind::MovingAverage;
    average.length = 2;
    plot.Channel(1).SetFilter(average);
    plot.Channel(1).WaitForFilter();
    QVERIFY(plot.Channel(1).ShowsFiltered());
    plot.SetTrigger(squareTrigger(TriggerMode::Normal));
    toggle(500);
    frame(plot);
    QCOMPARE(plot.TriggerDriver()->Tracker().Found(), qint64(0));

    plot.Channel(1).SetFilter({});
    toggle(500);
    frame(plot);
    QVERIFY(plot.TriggerDriver()->Tracker().Found() > 100);
}

void TestChartTrigger::windowAndButtonDriveTheChart()
{
    TiPlot plot;
    plot.AddTriggerButton();
    QAction *button = plot.Button(QStringLiteral("Trigger"));
    QVERIFY(button && button->isCheckable());
    button->setChecked(true);
    QVERIFY(plot.Trigger().on);
    TriggerWindow *window = plot.ShowTriggerWindow();
    QVERIFY(window->isVisible());
    window->findChild<QComboBox *>(QStringLiteral("Source"))->setCurrentIndex(1);
    window->findChild<QComboBox *>(QStringLiteral("Slope"))->setCurrentIndex(1);
    window->findChild<QDoubleSpinBox *>(QStringLiteral("Holdoff"))->setValue(250);
    QCOMPARE(plot.Trigger().source, 1);
    QCOMPARE(plot.Trigger().slope, TriggerSlope::Falling);
    QCOMPARE(plot.Trigger().holdoff, 250.0);
    // The chart's own changes show in the window, and off unchecks the button.
    TriggerSettings t = plot.Trigger();
    t.level = 0.75;
    t.on = false;
    plot.SetTrigger(t);
    QCOMPARE(window->findChild<QDoubleSpinBox *>(QStringLiteral("Level"))->value(), 0.75);
    QVERIFY(!button->isChecked());
    QCOMPARE(window->StateText(), QStringLiteral("Off: the chart tracks as usual."));
}

QTEST_MAIN(TestChartTrigger)
void TestChartTrigger::buttonStartsTheLevelInTheSourcesMiddle()
{
    // Channel 1 swings between 1.5 and 2.5 V, far from a level of 0.
    TiPlot plot;
    plot.AddTriggerButton();
    for (int x = 0; x < 3000; ++x)
        plot.Channel(0).Append(x, x / 100 % 2 ? 2.5 : 1.5);
    QAction *button = plot.Button(QStringLiteral("Trigger"));
    button->setChecked(true);
    QCOMPARE(plot.Trigger().level, 2.0);

    // A level the user chose stays when the trigger is turned on again.
    button->setChecked(false);
    TriggerSettings t = plot.Trigger();
    t.level = 1.75;
    plot.SetTrigger(t);
    button->setChecked(true);
    QCOMPARE(plot.Trigger().level, 1.75);
}

#include "tst_charttrigger.moc"
