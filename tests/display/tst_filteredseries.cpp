// A channel's view filter on the channel list alone: the filtered series
// beside the recorded points, its rebuild on a worker while points arrive.
#include "ChannelFilter.h"
#include "ChannelStoreText.h"
#include "PlotChannels.h"
#include "PlotModel.h"
#include "PointList.h"

#include <QTest>
#include <cmath>

namespace {

constexpr double Rate = 411;

FilterSettings lowPass(double hz) { return {FilterKind::LowPass, hz, 50, 1, 1, Rate}; }

// A 50 Hz tone on a slow sine, as a live channel gets them.
double sample(qsizetype i)
{
    return double(float(0.5 * std::sin(i * 0.001) + 0.1 * std::sin(2 * M_PI * 50 * double(i) / Rate)));
}

void appendLive(PlotChannel &c, qsizetype from, qsizetype to)
{
    for (qsizetype i = from; i < to; ++i)
        c.Append(double(i), sample(i));
}

// What the filter makes of the channel's recorded points, run afresh.
QList<PlotPoint> filteredAfresh(const PlotChannel &c)
{
    ChannelFilter f(c.Filter());
    QList<PlotPoint> out;
    for (qsizetype i = 0; i < c.Count(); ++i) {
        const PlotPoint p = c.Point(i);
        if (p.null) {
            f.Restart();
            out << PlotPoint{p.x, 0, true};
        } else {
            out << PlotPoint{p.x, double(float(f.Step(p.y))), false};
        }
    }
    return out;
}

QList<PlotPoint> shownOf(const PlotChannel &c)
{
    QList<PlotPoint> out;
    for (qsizetype i = 0; i < c.ShownPoints().Count(); ++i) {
        const PlotPoint p = c.ShownPoints().Point(i);
        out << (p.null ? PlotPoint{p.x, 0, true} : p); // a gap's y means nothing
    }
    return out;
}

} // namespace

class TestFilteredSeries : public QObject {
    Q_OBJECT
private slots:
    void shortChannelIsFilteredAtOnce()
    {
        PlotChannels channels;
        PlotChannel &c = channels.Add("c");
        appendLive(c, 0, 1000);
        c.SetFilter(lowPass(10));
        QVERIFY(c.ShowsFiltered());
        QCOMPARE(c.FilterRebuild(), -1);
        appendLive(c, 1000, 1200);
        // A gap passes as a gap, and the filter starts again after it.
        c.MarkRestored();
        appendLive(c, 1300, 1500);
        QCOMPARE(c.ShownPoints().Count(), c.Count());
        QCOMPARE(shownOf(c), filteredAfresh(c));
        QVERIFY(c.ShownPoints().Point(1200).null);
        QCOMPARE(c.ShownPoints().Point(1201).y, c.Point(1201).y); // primed on its first value
        // None shows the recorded points again.
        c.SetFilter({});
        QVERIFY(!c.ShowsFiltered());
        QCOMPARE(&c.ShownPoints(), &c.Points());
    }

    void rebuildWhilePointsArriveLosesNone_data()
    {
        QTest::addColumn<bool>("gapDuringRebuild");
        QTest::newRow("points") << false;
        QTest::newRow("points and a gap") << true;
    }
    void rebuildWhilePointsArriveLosesNone()
    {
        QFETCH(bool, gapDuringRebuild);
        PlotChannels channels;
        PlotChannel &c = channels.Add("c");
        const qsizetype first = FilteredSeries::WorkerPoints * 3;
        appendLive(c, 0, first);
        c.SetFilter(lowPass(5));
        // On the worker: the recorded points are shown meanwhile.
        QVERIFY(c.FilterRebuild() >= 0);
        QVERIFY(!c.ShowsFiltered());
        QCOMPARE(&c.ShownPoints(), &c.Points());
        appendLive(c, first, first + 3000);
        if (gapDuringRebuild) {
            c.MarkRestored();
            appendLive(c, first + 4000, first + 5000);
        }
        QVERIFY(c.FilterRebuild() >= 0); // still not taken over: what came is caught up then
        c.WaitForFilter();
        QVERIFY(c.ShowsFiltered());
        QCOMPARE(c.FilterRebuild(), -1);
        appendLive(c, first + 6000, first + 6100);
        QCOMPARE(c.ShownPoints().Count(), c.Count());
        QCOMPARE(shownOf(c), filteredAfresh(c));
        // The filter removed the tone from what is shown, not from the points.
        double rawOff = 0, shownOff = 0;
        for (qsizetype i = first - 4110; i < first; ++i) {
            const double slow = 0.5 * std::sin(double(i) * 0.001);
            rawOff = std::max(rawOff, std::fabs(c.Point(i).y - slow));
            shownOff = std::max(shownOff, std::fabs(c.ShownPoints().Point(i).y - slow));
        }
        QVERIFY(rawOff > 0.09);
        QVERIFY2(shownOff < 0.02, qPrintable(QString::number(shownOff)));
    }

    void clearOrRemoveStopsARebuild()
    {
        PlotChannels channels;
        PlotChannel &c = channels.Add("c");
        appendLive(c, 0, FilteredSeries::WorkerPoints * 2);
        c.SetFilter(lowPass(20));
        QVERIFY(c.FilterRebuild() >= 0);
        c.Clear();
        QCOMPARE(c.FilterRebuild(), -1);
        QVERIFY(c.ShowsFiltered());
        appendLive(c, 0, 500);
        QCOMPARE(shownOf(c), filteredAfresh(c));
        c.SetFilter(lowPass(30));
        appendLive(c, 500, FilteredSeries::WorkerPoints * 2);
        c.SetFilter(lowPass(40)); // a change while it runs rebuilds again
        QVERIFY(c.FilterRebuild() >= 0);
        channels.Remove(0); // waits for its worker
        QCOMPARE(channels.Count(), 0);
    }

    void recordedPointsStayUnfiltered()
    {
        PlotChannels channels;
        PlotChannel &c = channels.Add("c");
        PlotChannel &plain = channels.Add("plain");
        c.SetFilter({FilterKind::HighPass, 1, 50, 1, 1, Rate});
        appendLive(c, 0, 5000);
        appendLive(plain, 0, 5000);
        c.SetFilter({FilterKind::MovingAverage, 0, 50, 1, 9, Rate});
        appendLive(c, 5000, 6000);
        appendLive(plain, 5000, 6000);
        QVERIFY(c.ShowsFiltered());
        QVERIFY(shownOf(c) != shownOf(plain));
        // What the store files save is the recorded points.
        QCOMPARE(ChannelStoreText(c, '.'), ChannelStoreText(plain, '.'));
        for (qsizetype i = 0; i < c.Count(); ++i)
            QCOMPARE(c.Point(i), plain.Point(i));
    }

    void viewsTrackTheShownPoints()
    {
        // A high-pass removes the DC level of 4 V from the view, so the Y
        // axis, which tracks what is shown, is not raised to 4.
        PlotModel model(PlotChannels::Designed());
        model.Channel(0).SetFilter({FilterKind::HighPass, 2, 50, 1, 1, Rate});
        for (int i = 0; i < 1000; ++i) {
            model.Channel(0).Append(i, 4.0);
            model.Channel(1).Append(i, 1.0);
        }
        QCOMPARE(model.YAxis().Min(), -2.5);
        QCOMPARE(model.YAxis().Span(), 5.0);
        model.Channel(0).SetFilter({});
        model.Channel(0).Append(1000, 4.0);
        QCOMPARE(model.YAxis().Span(), 6.5);
    }
};

QTEST_APPLESS_MAIN(TestFilteredSeries)
#include "tst_filteredseries.moc"
