#include "CursorReadout.h"
#include "PlotEditor.h"
#include "PlotModel.h"
#include "PlotSettings.h"
#include "TiPlot.h"
#include "TraceReducer.h"
#include "ViewSeconds.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QTest>
#include <cmath>
#include <memory>

namespace {

// Times for x 0 .. n-1: about 411 packets a second with a little jitter,
// and the plot switch off for two seconds after x 499.
class SteppedTimeline : public XTimeline {
public:
    explicit SteppedTimeline(int n)
    {
        double t = 0;
        for (int x = 0; x < n; ++x) {
            m_t.push_back(t);
            t += 1 / 411.0 + (x % 3 == 0 ? 2e-5 : -1e-5) + (x == 499 ? 2.0 : 0);
        }
    }
    std::optional<double> SecondsAt(quint64 x) const override
    {
        return x < m_t.size() ? std::optional<double>(m_t[std::size_t(x)]) : std::nullopt;
    }
    double At(double x) const // in proportion between two x
    {
        const double w = std::floor(x);
        return m_t[std::size_t(w)] + (x == w ? 0 : (m_t[std::size_t(w) + 1] - m_t[std::size_t(w)]) * (x - w));
    }

private:
    std::vector<double> m_t;
};

struct Fixture {
    std::shared_ptr<PlotChannels> channels = PlotChannels::Designed();
    std::shared_ptr<SteppedTimeline> timeline = std::make_shared<SteppedTimeline>(1000);
    PlotModel view{channels};
    explicit Fixture(int points = 1000)
    {
        channels->SetTimeline(timeline);
        for (int x = 0; x < points; ++x)
            channels->Append(0, x, std::sin(x * 0.05));
    }
};

} // namespace

class TestTimeAxis : public QObject {
    Q_OBJECT
private slots:
    void switchingKeepsTheDataInView_data();
    void switchingKeepsTheDataInView();
    void pausedRangeIsCarriedOver();
    void trackingScrollsInSeconds();
    void pointsAreDrawnAtTheirTimes();
    void untimedPointsGoOnAtThePacketRate();
    void readoutShowsSeconds();
    void settingsAndEntrySwitchIt();
    void channelsWithoutTimesStayOnPackets();
};

void TestTimeAxis::switchingKeepsTheDataInView_data()
{
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("span");
    QTest::newRow("the start") << 0.0 << 100.0;
    QTest::newRow("inside, fractional ends") << 123.25 << 77.5;
    QTest::newRow("across the switched-off stretch") << 450.0 << 100.0;
    QTest::newRow("a narrow zoom") << 700.5 << 0.75;
    QTest::newRow("beyond the newest point") << 950.0 << 100.0;
    QTest::newRow("before the first point") << -50.0 << 100.0;
}

void TestTimeAxis::switchingKeepsTheDataInView()
{
    QFETCH(double, min);
    QFETCH(double, span);
    Fixture f;
    PlotAxis &x = f.view.XAxis();
    f.view.PauseAll();
    x.SetMin(min);
    x.SetSpan(span);
    const ViewSeconds &seconds = *[&] {
        f.view.SetTimeAxis(true);
        return f.view.Seconds();
    }();
    QVERIFY(f.view.TimeAxis());
    // Both ends sit on the same data: at the times of their x, or beyond the
    // timed x at the newest packet rate.
    const double rate = seconds.Rate();
    QVERIFY(std::abs(rate - 411) < 1);
    auto expected = [&](double v) {
        return v < 0 ? -(0 - v) / rate : v > 999 ? f.timeline->At(999) + (v - 999) / rate : f.timeline->At(v);
    };
    // The left end on the same data (paused), the span at the packet rate.
    QVERIFY2(std::abs(x.Min() - expected(min)) < 1e-9, qPrintable(QString::number(x.Min())));
    QVERIFY2(std::abs(x.Span() - span / rate) < 1e-12, qPrintable(QString::number(x.Span())));
    // And back: the same packets.
    f.view.SetTimeAxis(false);
    QVERIFY(!f.view.TimeAxis());
    QVERIFY2(std::abs(x.Min() - min) < 1e-6, qPrintable(QString::number(x.Min(), 'g', 12)));
    QVERIFY2(std::abs(x.Span() - span) < 1e-6, qPrintable(QString::number(x.Span(), 'g', 12)));
}

void TestTimeAxis::pausedRangeIsCarriedOver()
{
    Fixture f;
    f.view.PauseAll(); // remembers 899 .. 999 (tracking followed the points)
    f.view.XAxis().SetMin(200);
    f.view.SetTimeAxis(true);
    const double rate = f.view.Seconds()->Rate();
    QVERIFY(std::abs(f.view.XAxis().Min() - f.timeline->At(200)) < 1e-9);
    f.view.ResumeAll();
    QVERIFY(std::abs(f.view.XAxis().Min() - f.timeline->At(899)) < 1e-9);
    QVERIFY(std::abs(f.view.XAxis().Span() - 100 / rate) < 1e-12);
}

void TestTimeAxis::trackingScrollsInSeconds()
{
    // The X axis tracks the time of each new point: the newest stays at the
    // right edge, the span stays in seconds. Switched while tracking, the
    // newest point stays at the right edge.
    Fixture f(600);
    f.view.SetTimeAxis(true);
    QCOMPARE(f.view.XAxis().Max(), f.timeline->At(599));
    const double span = f.view.XAxis().Span();
    QVERIFY(std::abs(span - 100 / 411.0) < 0.01);
    for (int x = 600; x < 1000; ++x)
        f.channels->Append(0, x, 0);
    QCOMPARE(f.view.XAxis().Max(), f.timeline->At(999));
    QCOMPARE(f.view.XAxis().Span(), span);
}

void TestTimeAxis::pointsAreDrawnAtTheirTimes()
{
    // Sparse and dense, each point (or the column it falls in) sits at its
    // time; the switched-off stretch is empty time.
    Fixture f;
    f.view.SetTimeAxis(true);
    const PointStore &points = f.channels->Channel(0).Points();
    TraceReducer reducer;
    TraceLines lines;
    for (const auto &[t0, t1] : {std::pair{1.2, 1.3}, std::pair{0.0, 4.5}}) {
        const ScaleMap map(t0, t1 - t0, -2, 4, QRectF(0, 0, 800, 100));
        reducer.Reduce(points, map, lines, 1, f.view.Seconds());
        QVERIFY(!lines.points.empty());
        for (const QPointF &p : lines.points) {
            // The x under the vertex: its y is the trace's there.
            const double x = f.view.Seconds()->XAt(map.PixelToX(p.x()));
            // A dense view draws a column at its middle: half a column off.
            const double half = map.XSpan() / 800 / 2 + 1e-9;
            const bool inGap = map.PixelToX(p.x()) > f.timeline->At(499) + half
                && map.PixelToX(p.x()) < f.timeline->At(500) - half;
            QVERIFY2(!inGap, qPrintable(QStringLiteral("%1 at %2 s in %3 .. %4").arg(p.x()).arg(map.PixelToX(p.x())).arg(t0).arg(t1)));
            if (t1 - t0 < 1 && std::abs(x - std::round(x)) < 1e-6) {
                QVERIFY(std::abs(map.PixelToY(p.y()) - std::sin(std::round(x) * 0.05)) < 1e-9);
            }
        }
        if (t1 - t0 < 1) {
            // A sparse view has a vertex at the pixel of each point's time.
            for (int x = 493; x <= 499; ++x) {
                const double px = map.XToPixel(f.timeline->At(x));
                bool found = false;
                for (const QPointF &p : lines.points)
                    found = found || std::abs(p.x() - px) < 1e-9;
                QVERIFY2(found, qPrintable(QString::number(x)));
            }
        } else {
            // No line across the time the plot switch was off.
            QCOMPARE(lines.Count(), 2);
        }
    }
}

void TestTimeAxis::untimedPointsGoOnAtThePacketRate()
{
    // Channel 2 holds points of an earlier, longer run (x beyond this run's
    // timed x): each at (x - the last timed x) / rate after the last time.
    Fixture f;
    for (int x = 1000; x < 1040; ++x)
        f.channels->Append(1, x, 0.5);
    f.view.SetTimeAxis(true);
    const double rate = f.view.Seconds()->Rate();
    const double t999 = f.timeline->At(999);
    const ScaleMap map(t999, 50 / rate, -2, 4, QRectF(0, 0, 800, 100));
    TraceReducer reducer;
    TraceLines lines;
    reducer.Reduce(f.channels->Channel(1).Points(), map, lines, 1, f.view.Seconds());
    QCOMPARE(lines.Count(), 1);
    QVERIFY(std::abs(lines.points.front().x() - map.XToPixel(t999 + 1 / rate)) < 1e-6);
    QVERIFY(std::abs(lines.points.back().x() - map.XToPixel(t999 + 40 / rate)) < 1e-6);
    QVERIFY(!f.view.Seconds()->Seconds(1020));
    QVERIFY(std::abs(f.view.Seconds()->SecondsOrRate(1020) - (t999 + 21 / rate)) < 1e-12);
}

void TestTimeAxis::readoutShowsSeconds()
{
    Fixture f;
    f.view.PauseAll();
    f.view.SetTimeAxis(true);
    const double t = f.timeline->At(250);
    const QString text = CursorReadout::Text(CursorMode::ValueXY, QStringLiteral("Channel 1"),
                                             f.channels->Channel(0).Points(), t, t - 0.1, t + 0.1,
                                             f.view.Seconds());
    QVERIFY2(text.startsWith(QStringLiteral("Channel 1: %1 s, ").arg(CursorReadout::XText(t, 0.2))), qPrintable(text));
    // The value is the one at x 250, as a packet axis reads it.
    const QString value = CursorReadout::Text(CursorMode::ValueY, QString(), f.channels->Channel(0).Points(), 250,
                                              200, 300);
    QVERIFY2(text.endsWith(value.mid(2)), qPrintable(text + " / " + value));
    // Past the newest time: marked.
    QVERIFY(CursorReadout::Text(CursorMode::ValueX, QString(), f.channels->Channel(0).Points(), 100, 99, 101,
                                f.view.Seconds())
                .endsWith(QLatin1String("(no time)")));
}

void TestTimeAxis::settingsAndEntrySwitchIt()
{
    auto channels = PlotChannels::Designed();
    auto timeline = std::make_shared<SteppedTimeline>(1000);
    channels->SetTimeline(timeline);
    for (int x = 0; x < 300; ++x)
        channels->Append(0, x, 0);
    TiPlot plot(channels, TiPlot::ChannelEditing::Channels);
    plot.AddMeasureButtons();
    QAction *entry = plot.Button(QStringLiteral("Time Axis"));
    QVERIFY(entry && entry->isCheckable() && !entry->isChecked());
    entry->trigger();
    QVERIFY(plot.Model().TimeAxis());
    QVERIFY(plot.Settings().timeAxis);
    PlotSettings s = plot.Settings();
    s.timeAxis = false;
    plot.ApplySettings(s);
    QVERIFY(!plot.Model().TimeAxis());
    QVERIFY(!entry->isChecked());
    // The editor's X axis box has it, and hands it back.
    PlotEditor editor(plot.Settings());
    auto *box = editor.findChild<QGroupBox *>(QStringLiteral("X-Axis 1"));
    QVERIFY(box);
    auto *check = box->findChild<QCheckBox *>(QStringLiteral("Time Axis"));
    QVERIFY(check && !check->isChecked());
    check->setChecked(true);
    plot.ApplySettings(editor.Settings());
    QVERIFY(plot.Model().TimeAxis());
    QVERIFY(entry->isChecked());
    plot.SetTimeAxis(false);
    // The chart came after the points and never tracked them: 0 .. 100 throughout.
    QCOMPARE(plot.Model().XAxis().Max(), 100.0);
}

void TestTimeAxis::channelsWithoutTimesStayOnPackets()
{
    TiPlot plot;
    plot.AddMeasureButtons();
    QAction *entry = plot.Button(QStringLiteral("Time Axis"));
    entry->trigger();
    QVERIFY(!plot.Model().TimeAxis());
    QVERIFY(!entry->isChecked());
}

QTEST_MAIN(TestTimeAxis)
#include "tst_timeaxis.moc"
