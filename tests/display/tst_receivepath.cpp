#include "Error.h"
#include "FeedChannel.h"
#include "ReceivePath.h"

#include <QSignalSpy>
#include <QTest>
#include <limits>
#include <memory>
#include <vector>

namespace {

struct FeedCall {
    int k;
    quint64 x;
    float y;
    bool set;
};

class RecordingFeed : public FeedChannel {
public:
    void Feed(int k, quint64 x, float y, bool set) override
    {
        if (k == failAt)
            throw VarnelError(QStringLiteral("List index out of bounds (%1)").arg(k));
        calls.push_back({k, x, y, set});
    }
    std::vector<FeedCall> calls;
    int failAt = -1; // a channel removed in the plot's editor
};

// A packet of `size` bytes: "U", `fill`, and a carriage return at 28 bytes.
QByteArray packet(int size = PacketSize, char fill = 'a')
{
    QByteArray p(size, fill);
    p[0] = 'U';
    if (size == PacketSize)
        p[PacketSize - 1] = '\r';
    return p;
}

// Channel 1 at the largest sample, channel 8 at the smallest.
QByteArray extremes()
{
    QByteArray p = packet(PacketSize, '\0');
    p[3] = char(0x7F);
    p[4] = char(0xFF);
    p[5] = char(0xFF);
    p[24] = char(0x80);
    return p;
}

} // namespace

Q_DECLARE_METATYPE(ReceivePath::Echo)

class TestReceivePath : public QObject {
    Q_OBJECT
private slots:
    void init();
    void onePacket_data();
    void onePacket();
    void decodedValuesReachTheFeed();
    void discardsAreCounted();
    void countersWrap();
    void sampleIndexNeverWraps();
    void failedFeedStopsThePacket();
    void decodedPacketForEveryGoodPacket();
    void listenersComeAndGo();

private:
    std::unique_ptr<ReceivePath> m_path;
    RecordingFeed m_feed;
};

void TestReceivePath::init()
{
    m_feed = RecordingFeed{};
    m_path = std::make_unique<ReceivePath>();
    m_path->SetFeedChannel(&m_feed);
}

void TestReceivePath::onePacket_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<ReceivePath::Echo>("echo");
    QTest::addColumn<bool>("plotting");
    QTest::addColumn<int>("clearedChannel"); // -1: all set
    QTest::addColumn<bool>("good");
    QTest::addColumn<QByteArray>("echoed");
    QTest::addColumn<bool>("fed");
    using E = ReceivePath::Echo;
    const QByteArray p = packet();
    const QByteArray hex = QByteArray("55 ") + QByteArray("61 ").repeated(26) + "0D ";
    QByteArray zeroAtOne = p;
    zeroAtOne[1] = '\0';
    // Only the length makes a packet good; a short or long one is a discard
    // that is neither echoed nor plotted.
    QTest::newRow("2 bytes") << packet(2) << E::Text << true << -1 << false << QByteArray() << false;
    QTest::newRow("12 bytes") << packet(12) << E::Hex << true << -1 << false << QByteArray() << false;
    QTest::newRow("27 bytes") << packet(27) << E::Text << true << -1 << false << QByteArray() << false;
    QTest::newRow("29 bytes") << packet(29) << E::Text << true << -1 << false << QByteArray() << false;
    QTest::newRow("echo off") << p << E::Off << true << -1 << true << QByteArray() << true;
    QTest::newRow("echo text") << p << E::Text << true << -1 << true << p << true;
    // The memo ends the text at the zero byte; the path hands all 28 bytes.
    QTest::newRow("echo text with zero") << zeroAtOne << E::Text << true << -1 << true << zeroAtOne << true;
    QTest::newRow("echo hex, 84 characters") << p << E::Hex << true << -1 << true << hex << true;
    QTest::newRow("plot off, still echoed") << p << E::Hex << false << -1 << true << hex << false;
    QTest::newRow("channel 3 cleared") << p << E::Off << true << 2 << true << QByteArray() << true;
    QTest::newRow("channel 8 cleared") << p << E::Off << true << 7 << true << QByteArray() << true;
}

void TestReceivePath::onePacket()
{
    QFETCH(QByteArray, bytes);
    QFETCH(ReceivePath::Echo, echo);
    QFETCH(bool, plotting);
    QFETCH(int, clearedChannel);
    QFETCH(bool, good);
    QFETCH(QByteArray, echoed);
    QFETCH(bool, fed);
    m_path->SetEcho(echo);
    m_path->SetPlotting(plotting);
    if (clearedChannel >= 0)
        m_path->SetChannelSet(clearedChannel, false);
    m_path->Counters().SampleIndex = 41;
    QSignalSpy goodSpy(m_path.get(), &ReceivePath::GoodCountChanged);
    QSignalSpy discardSpy(m_path.get(), &ReceivePath::DiscardCountChanged);
    QSignalSpy echoSpy(m_path.get(), &ReceivePath::Echoed);
    QSignalSpy decodedSpy(m_path.get(), &ReceivePath::PacketDecoded);

    m_path->Packet(bytes, 5);

    const PacketCounters &c = m_path->Counters();
    QCOMPARE(c.GoodCount, good ? 1 : 0);
    QCOMPARE(c.DiscardCount, good ? 0 : 1);
    QCOMPARE(goodSpy.size(), good ? 1 : 0);
    QCOMPARE(discardSpy.size(), good ? 0 : 1);
    if (good)
        QCOMPARE(goodSpy[0][0].toInt(), 1);
    else
        QCOMPARE(discardSpy[0][0].toInt(), 1);
    QCOMPARE(echoSpy.size(), echoed.isEmpty() ? 0 : 1);
    if (!echoed.isEmpty())
        QCOMPARE(echoSpy[0][0].toByteArray(), echoed);
    QCOMPARE(decodedSpy.size(), good ? 1 : 0);

    // Eight calls in channel order, one x, each with its channel's state.
    QCOMPARE(m_feed.calls.size(), size_t(fed ? 8 : 0));
    for (size_t k = 0; k < m_feed.calls.size(); ++k) {
        QCOMPARE(m_feed.calls[k].k, int(k));
        QCOMPARE(m_feed.calls[k].x, quint64(41));
        QCOMPARE(m_feed.calls[k].set, int(k) != clearedChannel);
    }
    QCOMPARE(c.SampleIndex, quint64(fed ? 42 : 41));
}

void TestReceivePath::decodedValuesReachTheFeed()
{
    m_path->Packet(extremes(), 0);
    QCOMPARE(m_feed.calls.size(), size_t(8));
    QCOMPARE(double(m_feed.calls[0].y), 2.5165820121765137);
    QCOMPARE(double(m_feed.calls[7].y), -2.516582489013672);
    for (int k = 1; k < 7; ++k)
        QCOMPARE(m_feed.calls[k].y, 0.0f);
}

void TestReceivePath::discardsAreCounted()
{
    QSignalSpy discardSpy(m_path.get(), &ReceivePath::DiscardCountChanged);
    QSignalSpy decodedSpy(m_path.get(), &ReceivePath::PacketDecoded);
    m_path->SetEcho(ReceivePath::Echo::Text);
    QSignalSpy echoSpy(m_path.get(), &ReceivePath::Echoed);
    m_path->Discard("xyz");
    m_path->Discard("q");
    QCOMPARE(m_path->Counters().DiscardCount, 2);
    QCOMPARE(discardSpy.size(), 2);
    QCOMPARE(discardSpy[1][0].toInt(), 2);
    QCOMPARE(m_path->Counters().GoodCount, 0);
    QVERIFY(echoSpy.isEmpty());
    QVERIFY(decodedSpy.isEmpty());
    QVERIFY(m_feed.calls.empty());
}

// Both counts go on from the largest value to the smallest, and say so.
void TestReceivePath::countersWrap()
{
    constexpr qint32 max = std::numeric_limits<qint32>::max();
    constexpr qint32 min = std::numeric_limits<qint32>::min();
    m_path->Counters().GoodCount = max;
    m_path->Counters().DiscardCount = max;
    QSignalSpy goodSpy(m_path.get(), &ReceivePath::GoodCountChanged);
    QSignalSpy discardSpy(m_path.get(), &ReceivePath::DiscardCountChanged);
    m_path->Packet(packet(), 0);
    m_path->Packet(packet(12), 0);
    m_path->Packet(packet(), 0);
    QCOMPARE(goodSpy.size(), 2);
    QCOMPARE(goodSpy[0][0].toInt(), min);
    QCOMPARE(goodSpy[1][0].toInt(), min + 1);
    QCOMPARE(discardSpy.size(), 1);
    QCOMPARE(discardSpy[0][0].toInt(), min);
}

// The sample index goes on past 65,535: 70,000 packets are plotted at x 0 .. 69,999.
void TestReceivePath::sampleIndexNeverWraps()
{
    const QByteArray p = packet();
    for (int i = 0; i < 70000; ++i)
        m_path->Packet(p, 0);
    QCOMPARE(m_feed.calls.size(), size_t(8 * 70000));
    for (std::size_t i = 0; i < m_feed.calls.size(); ++i)
        if (m_feed.calls[i].x != quint64(i / 8))
            QFAIL(qPrintable(QStringLiteral("call %1 has x %2").arg(i).arg(m_feed.calls[i].x)));
    QCOMPARE(m_path->Counters().SampleIndex, quint64(70000));
}

// A channel that no longer exists ends the packet at its call: the channels
// before it are fed, the packet is counted and handed to listeners, and the
// sample index stays for the next packet.
void TestReceivePath::failedFeedStopsThePacket()
{
    QSignalSpy decodedSpy(m_path.get(), &ReceivePath::PacketDecoded);
    m_feed.failAt = 3;
    m_path->Counters().SampleIndex = 7;
    QVERIFY_THROWS_EXCEPTION(VarnelError, m_path->Packet(packet(), 0));
    QCOMPARE(m_feed.calls.size(), size_t(3));
    QCOMPARE(m_path->Counters().SampleIndex, quint64(7));
    QCOMPARE(m_path->Counters().GoodCount, 1);
    QCOMPARE(decodedSpy.size(), 1);
    m_feed.failAt = -1;
    m_path->Packet(packet(), 0);
    QCOMPARE(m_feed.calls.back().x, quint64(7));
    QCOMPARE(m_path->Counters().SampleIndex, quint64(8));
}

// Listeners get every good packet whatever the plot switch and the channel
// boxes say, numbered from 0 without gaps for discards, with the read time
// the packet came with and its eight values.
void TestReceivePath::decodedPacketForEveryGoodPacket()
{
    QSignalSpy decodedSpy(m_path.get(), &ReceivePath::PacketDecoded);
    const QByteArray p = extremes();
    m_path->Counters().GoodCount = std::numeric_limits<qint32>::max(); // the number does not wrap with it
    m_path->Packet(p, 100);
    m_path->SetPlotting(false);
    m_path->Packet(packet(12), 200);
    m_path->Discard("noise");
    m_path->Packet(p, 300);
    m_path->SetPlotting(true);
    for (int k = 0; k < ChannelCount; ++k)
        m_path->SetChannelSet(k, false);
    m_path->Packet(p, 400);

    QCOMPARE(decodedSpy.size(), 3);
    const qint64 times[] = {100, 300, 400};
    for (int i = 0; i < 3; ++i) {
        const auto decoded = decodedSpy[i][0].value<DecodedPacket>();
        QCOMPARE(decoded.number, quint64(i));
        QCOMPARE(decoded.readTimeNs, times[i]);
        QCOMPARE(decoded.values, DecodeChannels(p.constData()));
    }
    // Plotted while on: the first and the last packet.
    QCOMPARE(m_path->Counters().SampleIndex, quint64(2));
}

// A listener that disconnects while another stays: the other still gets
// every packet. (Asking Qt about connections from inside the disconnection
// deadlocks; the path must not.)
void TestReceivePath::listenersComeAndGo()
{
    m_path->SetPlotting(false); // nothing else wants the values decoded
    int first = 0, second = 0;
    const auto a = connect(m_path.get(), &ReceivePath::PacketDecoded, this, [&] { ++first; });
    const auto b = connect(m_path.get(), &ReceivePath::PacketDecoded, this, [&] { ++second; });
    m_path->Packet(packet(), 0);
    QVERIFY(disconnect(a));
    m_path->Packet(packet(), 0);
    QVERIFY(disconnect(b));
    m_path->Packet(packet(), 0);
    const auto c = connect(m_path.get(), &ReceivePath::PacketDecoded, this, [&] { ++first; });
    m_path->Packet(packet(), 0);
    disconnect(c);
    QCOMPARE(first, 2);
    QCOMPARE(second, 2);
}

QTEST_GUILESS_MAIN(TestReceivePath)
#include "tst_receivepath.moc"
