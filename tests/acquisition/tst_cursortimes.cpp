#include "Acquisition.h"
#include "BoardPacket.h"
#include "CursorTable.h"
#include "PageArena.h"
#include "PlotChannels.h"
#include "PlotModel.h"
#include "TimelineSeconds.h"

#include <QTest>
#include <cmath>
#include <memory>

namespace {

// A packet whose eight samples follow a sine of period 40 packets.
QByteArray sinePacket(int i)
{
    qint32 samples[ChannelCount];
    for (int k = 0; k < ChannelCount; ++k)
        samples[k] = qint32(std::lround(3'000'000 * std::sin(2 * M_PI * i / 40.0 + k)));
    QByteArray p(PacketSize, '\0');
    EncodePacket(samples, 'a', 'b', p.data());
    return p;
}

} // namespace

// The live channels' x carries the times the pipeline kept for its packets,
// so a cursor's seconds are those of the packets under it.
class TestCursorTimes : public QObject {
    Q_OBJECT
private slots:
    void init();
    void timelineIsThePlottedPacketsTimes();
    void deltaSecondsIsTheDifferenceOfPacketTimes_data();
    void deltaSecondsIsTheDifferenceOfPacketTimes();
    void timelineGoesWithTheAcquisition();

private:
    // Packets 0..99, the plot switch off for 30..39: x 30 is packet 40, and
    // the times step unevenly (every fifth packet 3 ms late).
    void feed();
    double seconds(quint64 x) const
    {
        return double(m_path->PacketAt(x)->timeNs - m_path->PacketAt(0)->timeNs) * 1e-9;
    }

    PageArena m_arena{PageArena::Config{}};
    std::shared_ptr<PlotChannels> m_channels;
    std::unique_ptr<Acquisition> m_path;
};

void TestCursorTimes::init()
{
    m_path.reset();
    m_channels = PlotChannels::Designed();
    m_path = std::make_unique<Acquisition>(m_channels, m_arena);
}

void TestCursorTimes::feed()
{
    qint64 t = 5'000'000'000;
    for (int i = 0; i < 100; ++i) {
        m_path->SetPlotting(i < 30 || i >= 40);
        t += 2'430'000 + (i % 5 == 0 ? 3'000'000 : 0);
        m_path->OnPacket(sinePacket(i), t);
    }
}

void TestCursorTimes::timelineIsThePlottedPacketsTimes()
{
    feed();
    const XTimeline *timeline = m_channels->Timeline();
    QVERIFY(timeline);
    QCOMPARE(timeline->SecondsAt(0), 0.0);
    for (quint64 x : {quint64(1), quint64(29), quint64(30), quint64(89)})
        QCOMPARE(timeline->SecondsAt(x), seconds(x));
    // The switch was off for ten packets: x 29 to 30 spans eleven of them.
    QVERIFY(seconds(30) - seconds(29) > 10 * 0.00243);
    QVERIFY(!timeline->SecondsAt(90)); // nothing plotted there yet
    // Between two packets, in proportion.
    QCOMPARE(*TimelineSeconds(timeline, 10.25), seconds(10) + (seconds(11) - seconds(10)) * 0.25);
    QVERIFY(!TimelineSeconds(timeline, -1));
    QVERIFY(!TimelineSeconds(timeline, 89.5));
}

void TestCursorTimes::deltaSecondsIsTheDifferenceOfPacketTimes_data()
{
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::newRow("one period") << 0.0 << 40.0;
    QTest::newRow("across the switched-off stretch") << 20.0 << 60.0;
    QTest::newRow("B before A") << 75.0 << 12.0;
    QTest::newRow("both on one packet") << 33.0 << 33.0;
}

void TestCursorTimes::deltaSecondsIsTheDifferenceOfPacketTimes()
{
    QFETCH(double, a);
    QFETCH(double, b);
    feed();
    PlotModel view(m_channels);
    CursorPair cursors;
    cursors.shown = true;
    cursors.a = a;
    cursors.b = b;
    CursorTable table;
    table.Measure(view, cursors);
    QCOMPARE(table.XUnit(), QStringLiteral("packets"));
    QCOMPARE(table.DeltaX(), b - a);
    QCOMPARE(table.SecondsA(), seconds(quint64(a)));
    QCOMPARE(table.SecondsB(), seconds(quint64(b)));
    QCOMPARE(*table.DeltaSeconds(), seconds(quint64(b)) - seconds(quint64(a)));
    if (a == b)
        QVERIFY(!table.Hertz());
    else
        QCOMPARE(*table.Hertz(), 1 / std::abs(seconds(quint64(b)) - seconds(quint64(a))));
}

void TestCursorTimes::timelineGoesWithTheAcquisition()
{
    // The channels outlive the pipeline (a second window holds them): they
    // lose its timeline rather than keep a dangling one.
    feed();
    m_path.reset();
    QVERIFY(!m_channels->Timeline());
}

QTEST_GUILESS_MAIN(TestCursorTimes)
#include "tst_cursortimes.moc"
