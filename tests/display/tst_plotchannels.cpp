// The channel list alone, as a program without a window holds it: no view,
// no Qt Gui.
#include "PlotChannels.h"

#include <QTest>

namespace {

// Reads nothing by itself; counts what the list asks of it.
struct IdleReader : AppendReader {
    int readAll = 0;
    int changed = 0;
    void ReadAll() override { ++readAll; }
    void DataChanged() override { ++changed; }
};

QList<PlotPoint> pointsOf(const PlotChannel &c)
{
    QList<PlotPoint> points;
    for (qsizetype i = 0; i < c.Count(); ++i)
        points << c.Point(i);
    return points;
}

} // namespace

class TestPlotChannels : public QObject {
    Q_OBJECT
private slots:
    void removedPositionsAreSkipped();
    void gapAfterRestoredPoints_data();
    void gapAfterRestoredPoints();
    void readersAreNeverAskedPerPoint();
};

void TestPlotChannels::removedPositionsAreSkipped()
{
    const auto channels = PlotChannels::Designed();
    QCOMPARE(channels->Count(), 8);
    QCOMPARE(channels->Channel(7).Title(), QString("Channel 8"));
    channels->Remove(7);
    channels->Remove(0);
    for (int k = 0; k < 8; ++k)
        QCOMPARE(channels->Append(k, 0, 1), k < 6);
    QVERIFY(!channels->Clear(6));
    QVERIFY(!channels->Append(-1, 0, 1));
    for (int k = 0; k < 6; ++k)
        QCOMPARE(channels->Channel(k).Count(), 1);
}

void TestPlotChannels::gapAfterRestoredPoints_data()
{
    // Channel 0 is refilled with `restored` points, then `then` happens, then
    // the live point (9, 5) is appended.
    QTest::addColumn<int>("restored");
    QTest::addColumn<QString>("then");
    QTest::addColumn<QList<PlotPoint>>("points");
    const PlotPoint live{9, 5};
    const PlotPoint gap{9, 0, true};
    QTest::newRow("restored points") << 2 << "" << QList<PlotPoint>{{0, 1}, {1, 1}, gap, live};
    QTest::newRow("an empty file") << 0 << "" << QList<PlotPoint>{live};
    QTest::newRow("cleared after the restore") << 2 << "clear" << QList<PlotPoint>{live};
    QTest::newRow("one gap only") << 1 << "append" << QList<PlotPoint>{{0, 1}, {8, 0, true}, {8, 7}, live};
}

void TestPlotChannels::gapAfterRestoredPoints()
{
    QFETCH(int, restored);
    QFETCH(QString, then);
    QFETCH(QList<PlotPoint>, points);
    PlotChannels channels;
    PlotChannel &c = channels.Add(QStringLiteral("A"));
    c.Append(5, 5);
    c.Clear();
    for (int i = 0; i < restored; ++i)
        c.Append(i, 1);
    c.MarkRestored();
    if (then == "clear")
        channels.Clear(0);
    else if (then == "append")
        channels.Append(0, 8, 7);
    channels.Append(0, 9, 5);
    QCOMPARE(pointsOf(c), points);
}

// A reader that never reads is told of the first change once, and made to
// catch up only when the order kept for it would grow without bound, or when
// points it has not read are about to go.
void TestPlotChannels::readersAreNeverAskedPerPoint()
{
    const auto channels = PlotChannels::Designed();
    IdleReader reader;
    channels->AddReader(&reader);
    constexpr int packets = 300'000;
    for (int x = 0; x < packets; ++x)
        for (int k = 0; k < 8; ++k)
            channels->Append(k, x, 0.5);
    QCOMPARE(reader.changed, 1);
    QVERIFY(reader.readAll >= 1);
    QVERIFY2(reader.readAll <= packets * 8 / 65'536 + 1, qPrintable(QString::number(reader.readAll)));

    const int before = reader.readAll;
    channels->Append(3, packets, 0.5);
    channels->Clear(3);
    QCOMPARE(reader.readAll, before + 1);
    channels->Clear(3); // nothing left to lose
    channels->Clear(4); // nothing unread
    QCOMPARE(reader.readAll, before + 1);
    channels->Rearm();
    channels->Channel(0).SetTitle(QStringLiteral("Renamed"));
    QCOMPARE(reader.changed, 2);
    channels->RemoveReader(&reader);
    QCOMPARE(channels->ReaderCount(), 0);
}

QTEST_GUILESS_MAIN(TestPlotChannels)
#include "tst_plotchannels.moc"
