/*
 * Feeds a PlotModel as a stream of packets would and checks what follows: the points its channels
 * hold, how the X and Y axes move, and when a repaint is asked for. Points go in by channel
 * position through the feed helper, or straight into a channel as loaded ones do. Both routes move
 * the axes shared by the channels, so later checks in a test depend on the order of the appends
 * before them.
 */
#include "ChannelStore.h"
#include "ChannelStoreText.h"
#include "ListError.h"
#include "PlotModel.h"
#include "PointList.h"

#include <QTemporaryDir>
#include <QTest>
#include <functional>

namespace {

// The feed rule as the feeding side applies it: a set box appends, a cleared
// one empties the channel.
void feed(PlotModel &m, int k, quint64 x, float y, bool set)
{
    if (set)
        m.Channels().Append(k, double(x), double(y));
    else
        m.Channels().Clear(k);
}

} // namespace

class TestPlotModel : public QObject {
    Q_OBJECT
private slots:
    void eightChannelsAsDesigned();
    void feedRule_data();
    void feedRule();
    void missingChannel();
    void appendTracksBothAxesClearKeepsThem();
    void pausedPlotStillTakesPoints();
    void sampleIndexPast65535();
    void eightAppendsOfAPacketRepaintOnce();
};

void TestPlotModel::eightChannelsAsDesigned()
{
    PlotModel m;
    const QStringList titles{"Channel 1", "Channel 2", "Channel 3", "Channel 4",
                             "Channel 5", "Channel 6", "Channel 7", "Channel 8"};
    const QList<QColor> colors{QColor(255, 0, 0), QColor(255, 255, 0), QColor(0, 0, 255), QColor(255, 0, 255),
                               QColor(0, 255, 255), QColor(0, 255, 0), QColor(255, 255, 255), QColor(128, 0, 0)};
    QCOMPARE(m.ChannelCount(), 8);
    for (int k = 0; k < 8; ++k) {
        QCOMPARE(m.Channel(k).Title(), titles[k]);
        QCOMPARE(m.Look(k).color, colors[k]);
        QCOMPARE(m.Look(k).width, 2);
        QVERIFY(m.Look(k).inLegend);
        QCOMPARE(m.Channel(k).Count(), 0);
    }
    QCOMPARE(m.XAxis().Name(), QString("X-Axis 1"));
    QCOMPARE(m.XAxis().Min(), 0.0);
    QCOMPARE(m.XAxis().Span(), 100.0);
    QCOMPARE(m.YAxis().Name(), QString("Y-Axis 1"));
    QCOMPARE(m.YAxis().Min(), -2.5);
    QCOMPARE(m.YAxis().Span(), 5.0);
}

void TestPlotModel::feedRule_data()
{
    QTest::addColumn<QList<bool>>("states"); // box state at packets 0, 1, 2, ...
    QTest::addColumn<qsizetype>("count");    // points of the channel afterwards
    QTest::newRow("set appends one a packet") << QList<bool>{true, true, true} << qsizetype(3);
    QTest::newRow("cleared empties") << QList<bool>{true, true, false} << qsizetype(0);
    QTest::newRow("set again starts from empty") << QList<bool>{true, false, true, true} << qsizetype(2);
    QTest::newRow("cleared from the start") << QList<bool>{false, false} << qsizetype(0);
}

void TestPlotModel::feedRule()
{
    QFETCH(QList<bool>, states);
    QFETCH(qsizetype, count);
    PlotModel m;
    // Only channel 2 follows the states; the others are set at each packet, so channel 1 shows
    // that emptying one leaves its neighbour alone.
    for (int i = 0; i < states.size(); ++i)
        for (int k = 0; k < 8; ++k)
            feed(m, k, quint64(i), 0.5f * k, k == 2 ? states[i] : true);
    QCOMPARE(m.Channel(2).Count(), count);
    QCOMPARE(m.Channel(1).Count(), states.size());
    // x follows the packet, not the count: set, cleared, set, set leaves two points, the last at x
    // = 3. Its y is 0.5 * 2 = 1.
    if (count > 0)
        QCOMPARE(m.Channel(2).Point(count - 1), (PlotPoint{double(states.size() - 1), 1.0, false}));
}

void TestPlotModel::missingChannel()
{
    PlotModel m;
    // The higher position goes first: removing 0 moves the rest down by one, and 7 would then be
    // past the end.
    m.RemoveChannel(7);
    m.RemoveChannel(0);
    QCOMPARE(m.ChannelCount(), 6);
    QCOMPARE(m.Channel(0).Title(), QString("Channel 2"));
    try {
        m.Channel(6);
        QFAIL("no error");
    } catch (const EListError &e) {
        QCOMPARE(e.Message(), QString("List index out of bounds (6)"));
    }
    QVERIFY_THROWS_EXCEPTION(EListError, m.Channel(-1));
    QVERIFY_THROWS_EXCEPTION(EListError, m.Channel(0).Point(0));

    // The feed skips the positions that are gone and goes on with the rest.
    for (int k = 0; k < 8; ++k)
        feed(m, k, 0, 1, true);
    for (int k = 0; k < 6; ++k)
        QCOMPARE(m.Channel(k).Count(), 1);

    PlotChannel &added = m.AddChannel("Extra", Qt::gray);
    QCOMPARE(&m.Channel(6), &added);
}

void TestPlotModel::appendTracksBothAxesClearKeepsThem()
{
    PlotModel m;
    ChannelPoints &c = m.Channel(3);
    c.Append(500, 3.0); // as a store file may bring it
    QCOMPARE(m.XAxis().Min(), 500.0);
    // The Y view of -2.5 .. 2.5 grows to reach 3.0, and 3.0 + 2.5 = 5.5.
    QCOMPARE(m.YAxis().Span(), 5.5);
    // Just past the view's end at 600, so the view scrolls until 601 is its right edge: 601 - 100
    // = 501.
    c.Append(601, -3.0);
    QCOMPARE(m.XAxis().Min(), 501.0);
    QCOMPARE(m.YAxis().Min(), -3.0);
    c.Append(7, 0);
    c.MarkLastNull();
    QCOMPARE(m.XAxis().Min(), 7.0); // a loaded point behind the view moves it back
    QCOMPARE(c.Point(2), (PlotPoint{7, 0, true}));
    c.Clear();
    QCOMPARE(c.Count(), 0);
    QCOMPARE(m.XAxis().Min(), 7.0);
    QCOMPARE(m.YAxis().Min(), -3.0);
    // Still 5.5, so -3.0 moved the view down to -3.0 .. 2.5 and did not widen it as 3.0 had.
    QCOMPARE(m.YAxis().Span(), 5.5);
}

void TestPlotModel::sampleIndexPast65535()
{
    // 70,000 packets: x runs on past 65,535 in order, the X axis keeps
    // scrolling with it, and a store file carries those x and reads back.
    PlotModel m;
    for (quint64 x = 0; x < 70'000; ++x) {
        for (int k = 0; k < 8; ++k)
            feed(m, k, x, float(k) * 0.25f, true);
        // The first x that no longer fits in 16 bits. It is the view's right edge, so the minimum
        // is 65,536 - 100.
        if (x == 65'536) {
            QCOMPARE(m.XAxis().Min(), 65'436.0);
            QCOMPARE(m.XAxis().Max(), 65'536.0);
        }
    }
    QCOMPARE(m.XAxis().Min(), 69'899.0);
    QCOMPARE(m.XAxis().Span(), 100.0);
    const PlotChannel &c = m.Channel(5);
    QCOMPARE(c.Count(), qsizetype(70'000));
    for (qsizetype i = 0; i < c.Count(); ++i)
        if (c.Point(i).x != double(i))
            QFAIL(qPrintable(QString("point %1 has x %2").arg(i).arg(c.Point(i).x)));
    QCOMPARE(c.Points().Pieces().size(), std::size_t(1)); // one trace, drawn once

    QTemporaryDir dir;
    const ChannelStore store(dir.path());
    store.Save(5, c, '.');
    PlotModel back;
    store.Load(5, back.Channel(5), '.');
    QCOMPARE(back.Channel(5).Count(), c.Count());
    for (qsizetype i : {qsizetype(0), qsizetype(65'535), qsizetype(65'536), qsizetype(69'999)})
        QCOMPARE(back.Channel(5).Point(i), c.Point(i));
    // Loading moves the new model's X axis as the live feed moved the first one's, to 69,999 -
    // 100.
    QCOMPARE(back.XAxis().Min(), 69'899.0);
}

void TestPlotModel::pausedPlotStillTakesPoints()
{
    PlotModel m;
    for (int x = 0; x <= 150; ++x)
        feed(m, 0, quint64(x), 0, true);
    m.PauseAll();
    // These x run past the view and 9 lies above it, yet the paused axes must stay put: a minimum
    // of 150 - 100 = 50 and a Y span of 5.
    for (int x = 151; x <= 400; ++x)
        feed(m, 0, quint64(x), 9, true);
    QCOMPARE(m.Channel(0).Count(), 401);
    QCOMPARE(m.XAxis().Min(), 50.0);
    QCOMPARE(m.YAxis().Span(), 5.0);
    m.XAxis().Zoom(4);
    // Resuming brings back the view held at the pause and drops the zoom made since. It does not
    // jump to the points taken in meanwhile; the next append does, to 401 - 100 = 301.
    m.ResumeAll();
    QCOMPARE(m.XAxis().Min(), 50.0);
    QCOMPARE(m.XAxis().Span(), 100.0);
    feed(m, 0, 401, 0, true);
    QCOMPARE(m.XAxis().Min(), 301.0);
}

void TestPlotModel::eightAppendsOfAPacketRepaintOnce()
{
    PlotModel m;
    int requests = 0;
    m.SetRepaintRequest([&requests] { ++requests; });
    auto packet = [&m](quint64 x) {
        for (int k = 0; k < 8; ++k)
            feed(m, k, x, 0.25f, true);
    };
    packet(0);
    packet(1); // not painted yet: it joins the waiting repaint
    QCOMPARE(requests, 1);
    QVERIFY(m.RepaintRequested());

    // After a paint, each kind of change asks again, once.
    const std::function<void()> changes[] = {
        [&] { packet(2); },
        [&] { feed(m, 3, 3, 0, false); },
        [&] { m.PauseAll(); },
        [&] { m.ResumeAll(); },
        [&] { m.AddChannel(QStringLiteral("Extra"), Qt::gray); },
        [&] { m.RemoveChannel(8); },
    };
    // Each change runs twice after one Painted(): the first call asks, the second joins the
    // waiting request. Packet 0 made request 1, so the change at index i brings the total to 2 +
    // i. Order matters: RemoveChannel(8) twice removes the two channels added just before, as the
    // second moves down to 8 once the first is gone.
    for (const auto &change : changes) {
        m.Painted();
        change();
        change();
        QCOMPARE(requests, 2 + int(&change - changes));
    }
}

QTEST_GUILESS_MAIN(TestPlotModel)
#include "tst_plotmodel.moc"
