#include "../CsvReadBack.h"
#include "../PtyPair.h"
#include "../RecordingFeed.h"
#include "Acquisition.h"
#include "PageArena.h"
#include "PlotChannels.h"
#include "SampleScale.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <limits>
#include <memory>
#include <vector>

namespace {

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

// A packet whose eight samples are all `sample`.
QByteArray uniform(qint32 sample)
{
    qint32 samples[ChannelCount];
    std::fill(std::begin(samples), std::end(samples), sample);
    QByteArray p(PacketSize, '\0');
    EncodePacket(samples, 'a', 'b', p.data());
    return p;
}

// The x and y of a channel's points.
QList<QPointF> pointsOf(const PlotChannel &c)
{
    QList<QPointF> points;
    for (qsizetype i = 0; i < c.Count(); ++i)
        points << QPointF(c.Point(i).x, c.Point(i).y);
    return points;
}

} // namespace

Q_DECLARE_METATYPE(Acquisition::Echo)

class TestAcquisition : public QObject {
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
    void plottedXToItsPacket();
    void loadHoldsItsChannelsPackets_data();
    void loadHoldsItsChannelsPackets();
    void throughThePort_data();
    void throughThePort();
    void hangUpDropsTheHeldBytes();

private:
    PageArena m_arena{PageArena::Config{}}; // ordinary memory only
    std::unique_ptr<Acquisition> m_path;
    RecordingFeed m_feed;
};

void TestAcquisition::init()
{
    m_feed = RecordingFeed{};
    m_path.reset();
    m_path = std::make_unique<Acquisition>(PlotChannels::Designed(), m_arena);
}

void TestAcquisition::onePacket_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Acquisition::Echo>("echo");
    QTest::addColumn<bool>("plotting");
    QTest::addColumn<int>("clearedChannel"); // -1: all set
    QTest::addColumn<bool>("good");
    QTest::addColumn<QByteArray>("echoed");
    QTest::addColumn<bool>("fed");
    using E = Acquisition::Echo;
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

void TestAcquisition::onePacket()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Acquisition::Echo, echo);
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
    QSignalSpy goodSpy(m_path.get(), &Acquisition::GoodCountChanged);
    QSignalSpy discardSpy(m_path.get(), &Acquisition::DiscardCountChanged);
    QSignalSpy echoSpy(m_path.get(), &Acquisition::Echoed);
    QSignalSpy decodedSpy(m_path.get(), &Acquisition::PacketDecoded);

    m_path->OnPacket(bytes, 5);

    const PacketCounters &c = m_path->Counters();
    QCOMPARE(c.good, quint64(good ? 1 : 0));
    QCOMPARE(c.discard, quint64(good ? 0 : 1));
    QCOMPARE(goodSpy.size(), good ? 1 : 0);
    QCOMPARE(discardSpy.size(), good ? 0 : 1);
    if (good)
        QCOMPARE(goodSpy[0][0].toULongLong(), 1ull);
    else
        QCOMPARE(discardSpy[0][0].toULongLong(), 1ull);
    QCOMPARE(echoSpy.size(), echoed.isEmpty() ? 0 : 1);
    if (!echoed.isEmpty())
        QCOMPARE(echoSpy[0][0].toByteArray(), echoed);
    QCOMPARE(decodedSpy.size(), good ? 1 : 0);

    // One point at the one x in each channel whose box is set; a cleared
    // channel is emptied.
    for (int k = 0; k < 8; ++k) {
        const PlotChannel &channel = m_path->Channels().Channel(k);
        const bool point = fed && k != clearedChannel;
        QCOMPARE(channel.Count(), qsizetype(point ? 1 : 0));
        if (point)
            QCOMPARE(channel.Point(0).x, 41.0);
    }
    QCOMPARE(c.SampleIndex, quint64(fed ? 42 : 41));
}

void TestAcquisition::decodedValuesReachTheFeed()
{
    m_path->OnPacket(extremes(), 0);
    auto y = [this](int k) { return m_path->Channels().Channel(k).Point(0).y; };
    QCOMPARE(y(0), 2.5165820121765137);
    QCOMPARE(y(7), -2.516582489013672);
    for (int k = 1; k < 7; ++k)
        QCOMPARE(y(k), 0.0);
}

void TestAcquisition::discardsAreCounted()
{
    QSignalSpy discardSpy(m_path.get(), &Acquisition::DiscardCountChanged);
    QSignalSpy decodedSpy(m_path.get(), &Acquisition::PacketDecoded);
    m_path->SetEcho(Acquisition::Echo::Text);
    QSignalSpy echoSpy(m_path.get(), &Acquisition::Echoed);
    m_path->ComDataDiscard("xyz");
    m_path->ComDataDiscard("q");
    QCOMPARE(m_path->Counters().discard, 2ull);
    QCOMPARE(discardSpy.size(), 2);
    QCOMPARE(discardSpy[1][0].toULongLong(), 2ull);
    QCOMPARE(m_path->Counters().good, 0ull);
    QVERIFY(echoSpy.isEmpty());
    QVERIFY(decodedSpy.isEmpty());
    for (int k = 0; k < 8; ++k)
        QCOMPARE(m_path->Channels().Channel(k).Count(), 0);
}

// Both counts go on past the largest signed 32-bit value in 64 bits; shown
// as the window shows them, they wrap from the largest value to the smallest.
void TestAcquisition::countersWrap()
{
    constexpr qint32 max = std::numeric_limits<qint32>::max();
    constexpr qint32 min = std::numeric_limits<qint32>::min();
    m_path->Counters().good = quint64(max);
    m_path->Counters().discard = quint64(max);
    QSignalSpy goodSpy(m_path.get(), &Acquisition::GoodCountChanged);
    QSignalSpy discardSpy(m_path.get(), &Acquisition::DiscardCountChanged);
    m_path->OnPacket(packet(), 0);
    m_path->OnPacket(packet(12), 0);
    m_path->OnPacket(packet(), 0);
    QCOMPARE(goodSpy.size(), 2);
    QCOMPARE(goodSpy[0][0].toULongLong(), quint64(max) + 1);
    QCOMPARE(PacketCounters::Shown(goodSpy[0][0].toULongLong()), min);
    QCOMPARE(PacketCounters::Shown(goodSpy[1][0].toULongLong()), min + 1);
    QCOMPARE(discardSpy.size(), 1);
    QCOMPARE(m_path->Counters().DiscardCount(), min);
    m_path->Counters().good = 0xFFFFFFFFull;
    m_path->OnPacket(packet(), 0);
    QCOMPARE(m_path->Counters().good, 0x100000000ull);
    QCOMPARE(m_path->Counters().GoodCount(), 0);
}

// The sample index goes on past 65,535: 70,000 packets are plotted at x 0 .. 69,999.
void TestAcquisition::sampleIndexNeverWraps()
{
    const QByteArray p = packet();
    for (int i = 0; i < 70000; ++i)
        m_path->OnPacket(p, 0);
    for (int k = 0; k < 8; ++k) {
        const PlotChannel &channel = m_path->Channels().Channel(k);
        QCOMPARE(channel.Count(), qsizetype(70000));
        for (qsizetype i = 0; i < channel.Count(); ++i)
            if (channel.Point(i).x != double(i))
                QFAIL(qPrintable(QStringLiteral("channel %1 point %2 has x %3").arg(k).arg(i).arg(channel.Point(i).x)));
    }
    QCOMPARE(m_path->Counters().SampleIndex, quint64(70000));
}

// A channel that no longer exists ends the packet at its call: the channels
// before it are fed, the packet is counted and handed to listeners, and the
// sample index stays for the next packet.
void TestAcquisition::failedFeedStopsThePacket()
{
    QSignalSpy decodedSpy(m_path.get(), &Acquisition::PacketDecoded);
    m_path->SetFeedChannel(&m_feed);
    m_feed.failAt = 3;
    m_path->Counters().SampleIndex = 7;
    QVERIFY_THROWS_EXCEPTION(EListError, m_path->OnPacket(packet(), 0));
    QCOMPARE(m_feed.calls.size(), size_t(3));
    QCOMPARE(m_path->Counters().SampleIndex, quint64(7));
    QCOMPARE(m_path->Counters().good, 1ull);
    QCOMPARE(decodedSpy.size(), 1);
    m_feed.failAt = -1;
    m_path->OnPacket(packet(), 0);
    QCOMPARE(m_feed.calls.back().x, quint64(7));
    QCOMPARE(m_path->Counters().SampleIndex, quint64(8));
}

// Listeners get every good packet whatever the plot switch and the channel
// boxes say, numbered from 0 without gaps for discards, with the read time
// the packet came with and its eight values.
void TestAcquisition::decodedPacketForEveryGoodPacket()
{
    QSignalSpy decodedSpy(m_path.get(), &Acquisition::PacketDecoded);
    const QByteArray p = extremes();
    m_path->Counters().good = 12345; // the number does not follow the count
    m_path->OnPacket(p, 100);
    m_path->SetPlotting(false);
    m_path->OnPacket(packet(12), 200);
    m_path->ComDataDiscard("noise");
    m_path->OnPacket(p, 300);
    m_path->SetPlotting(true);
    for (int k = 0; k < ChannelCount; ++k)
        m_path->SetChannelSet(k, false);
    m_path->OnPacket(p, 400);

    QCOMPARE(decodedSpy.size(), 3);
    const qint64 times[] = {100, 300, 400};
    for (int i = 0; i < 3; ++i) {
        const auto decoded = decodedSpy[i][0].value<DecodedPacket>();
        QCOMPARE(decoded.number, quint64(i));
        QCOMPARE(decoded.readTimeNs, times[i]);
        QCOMPARE(decoded.timeNs, times[i]); // no read announced its bytes: not back-dated
        QCOMPARE(decoded.values, DecodeChannels(p.constData()));
        QCOMPARE(QByteArray(decoded.bytes.data(), PacketSize), p);
    }
    // Plotted while on: the first and the last packet.
    QCOMPARE(m_path->Counters().SampleIndex, quint64(2));
}

// A listener that disconnects while another stays: the other still gets
// every packet. (Asking Qt about connections from inside the disconnection
// deadlocks; the path must not.)
void TestAcquisition::listenersComeAndGo()
{
    m_path->SetPlotting(false); // nothing else wants the values decoded
    int first = 0, second = 0;
    const auto a = connect(m_path.get(), &Acquisition::PacketDecoded, this, [&] { ++first; });
    const auto b = connect(m_path.get(), &Acquisition::PacketDecoded, this, [&] { ++second; });
    m_path->OnPacket(packet(), 0);
    QVERIFY(disconnect(a));
    m_path->OnPacket(packet(), 0);
    QVERIFY(disconnect(b));
    m_path->OnPacket(packet(), 0);
    const auto c = connect(m_path.get(), &Acquisition::PacketDecoded, this, [&] { ++first; });
    m_path->OnPacket(packet(), 0);
    disconnect(c);
    QCOMPARE(first, 2);
    QCOMPARE(second, 2);
}

// Beside the channels the pipeline knows for every plotted x the packet
// plotted there: x counts plotted packets, the number every good one.
void TestAcquisition::plottedXToItsPacket()
{
    for (int i = 0; i < 7; ++i) {
        m_path->SetPlotting(i < 3 || i >= 5); // off for packets 3 and 4
        m_path->OnPacket(uniform(i), 1000 + i);
    }
    const quint64 numbers[] = {0, 1, 2, 5, 6};
    qint64 last = -1;
    for (quint64 x = 0; x < 5; ++x) {
        const auto s = m_path->PacketAt(x);
        QVERIFY(s);
        QCOMPARE(s->number, numbers[x]);
        QVERIFY(s->timeNs > last);
        last = s->timeNs;
        // Point x of every channel came from that packet.
        QCOMPARE(m_path->PacketOfPoint(7, qsizetype(x)), s);
        QCOMPARE(m_path->Channels().Channel(7).Point(qsizetype(x)).y, double(ScaleSample(qint32(numbers[x]))));
    }
    QVERIFY(!m_path->PacketAt(5));
    QVERIFY(!m_path->PacketOfPoint(0, 5));
    QVERIFY(!m_path->PacketOfPoint(8, 0)); // no such channel
    QCOMPARE(m_path->NextPacketNumber(), quint64(7));
}

void TestAcquisition::loadHoldsItsChannelsPackets_data()
{
    QTest::addColumn<bool>("onTheWorker");
    QTest::newRow("on the worker") << true;
    QTest::newRow("at once") << false;
}

// While channel 2's store file loads on the worker its packets wait; after
// it, they follow the loaded points in order, and the other channels were
// fed all along. Loaded points have no packet; the live ones do.
void TestAcquisition::loadHoldsItsChannelsPackets()
{
    QFETCH(bool, onTheWorker);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Channel3.cfg"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("100\t1.5\r\n101\tNull\r\n102\t2.5\r\n");
    f.close();
    m_path->OnPacket(uniform(1), 0);
    if (onTheWorker)
        m_path->Transfers().SetWorkerThreshold(0, 0);
    QSignalSpy finished(&m_path->Transfers(), &StoreTransfers::Finished);
    QCOMPARE(m_path->Transfers().Load(2, file, '.'), onTheWorker);
    m_path->OnPacket(uniform(2), 0);
    m_path->OnPacket(uniform(3), 0);
    if (onTheWorker) {
        QCOMPARE(m_path->Channels().Channel(2).Count(), 1); // not yet touched
        QVERIFY(finished.wait(5000));
        QCOMPARE(finished[0][0].toInt(), 2);
    }
    // The restored points, a gap at the first live x, then the held packets.
    const QList<QPointF> expected{{100, 1.5}, {101, 0}, {102, 2.5}, {1, 0},
                                  {1, double(ScaleSample(2))}, {2, double(ScaleSample(3))}};
    const PlotChannel &c = m_path->Channels().Channel(2);
    QCOMPARE(pointsOf(c), expected);
    QVERIFY(c.Point(1).null);
    QVERIFY(c.Point(3).null);
    QCOMPARE(m_path->Channels().Channel(1).Count(), 3);
    for (qsizetype i = 0; i < 4; ++i)
        QVERIFY(!m_path->PacketOfPoint(2, i));
    QCOMPARE(m_path->PacketOfPoint(2, 4)->number, quint64(1));
    QCOMPARE(m_path->PacketOfPoint(2, 5)->number, quint64(2));
    // Emptied by a cleared box, the channel has no loaded points any more.
    m_path->SetChannelSet(2, false);
    m_path->OnPacket(uniform(4), 0);
    m_path->SetChannelSet(2, true);
    m_path->OnPacket(uniform(5), 0);
    QCOMPARE(m_path->PacketOfPoint(2, 0)->number, quint64(4));
}

void TestAcquisition::throughThePort_data()
{
    QTest::addColumn<QList<QByteArray>>("writes");
    QTest::addColumn<bool>("plotting");
    QTest::addColumn<int>("clearedChannel");
    QTest::addColumn<int>("good");
    QTest::addColumn<int>("discards");
    QList<QByteArray> clean;
    for (int i = 0; i < 50; ++i)
        clean << uniform(i * 1000 - 20000);
    QList<QByteArray> damaged = clean;
    damaged[3].prepend("xyz");          // a discard before a packet
    damaged[10] = damaged[10].left(9) + '\r'; // a short frame: a discard of its own
    // 20 bytes: with the next packet's first 8 they make a misaligned packet,
    // and its last 20 go as a discard when the next start byte comes.
    damaged[20] = damaged[20].left(20);
    QTest::newRow("clean") << clean << true << -1 << 50 << 0;
    QTest::newRow("damaged") << damaged << true << -1 << 48 << 3;
    QTest::newRow("plot off") << clean << false << -1 << 50 << 0;
    QTest::newRow("channel 5 cleared") << clean << true << 4 << 50 << 0;
}

// A real pseudo-terminal: the pipeline's port reads, its framer cuts, and the
// counters, the channels and the recording all get what the stream holds.
void TestAcquisition::throughThePort()
{
    QFETCH(QList<QByteArray>, writes);
    QFETCH(bool, plotting);
    QFETCH(int, clearedChannel);
    QFETCH(int, good);
    QFETCH(int, discards);
    PtyPair pty;
    QVERIFY(pty.IsValid());
    QTemporaryDir dir;
    m_path->SetPlotting(plotting);
    if (clearedChannel >= 0)
        m_path->SetChannelSet(clearedChannel, false);
    Recorder::Options o;
    o.fileName = dir.filePath(QStringLiteral("r.csv"));
    for (int k = 0; k < ChannelCount; ++k)
        o.titles << m_path->Channels().Channel(k).Title();
    m_path->Recording().Start(o);
    QSignalSpy decoded(m_path.get(), &Acquisition::PacketDecoded);
    m_path->Port().SetPort(pty.SlavePath());
    m_path->Port().Open();
    QByteArray all;
    for (const QByteArray &w : writes)
        all += w;
    QVERIFY(pty.Send(all));
    QTRY_COMPARE(m_path->Counters().good + m_path->Counters().discard, quint64(good + discards));
    m_path->Port().Close();
    m_path->Recording().Stop();

    QCOMPARE(m_path->Counters().good, quint64(good));
    QCOMPARE(m_path->Counters().discard, quint64(discards));
    QCOMPARE(m_path->Counters().SampleIndex, quint64(plotting ? good : 0));
    QCOMPARE(decoded.size(), good);
    const CsvLines csv = ReadCsvLines(o.fileName);
    QVERIFY(csv.wellFormed);
    QCOMPARE(csv.rows.size(), good);
    qint64 lastTime = std::numeric_limits<qint64>::min();
    for (int i = 0; i < good; ++i) {
        const auto p = decoded[i][0].value<DecodedPacket>();
        QCOMPARE(p.number, quint64(i));
        QVERIFY(p.timeNs > lastTime);
        QVERIFY(p.timeNs <= p.readTimeNs);
        lastTime = p.timeNs;
        QCOMPARE(p.values, DecodeChannels(p.bytes.data()));
        QCOMPARE(csv.rows[i].values, p.values);
        for (int k = 0; k < ChannelCount; ++k) {
            const PlotChannel &c = m_path->Channels().Channel(k);
            if (!plotting || k == clearedChannel) {
                QCOMPARE(c.Count(), 0);
                continue;
            }
            QCOMPARE(c.Count(), qsizetype(good));
            QCOMPARE(c.Point(i).y, double(p.values[size_t(k)]));
            QCOMPARE(c.Point(i).x, double(i));
        }
        if (plotting)
            QCOMPARE(m_path->PacketAt(quint64(i)), (std::optional<PacketStamp>{PacketStamp{p.number, p.timeNs, true}}));
    }
}

QTEST_GUILESS_MAIN(TestAcquisition)
// A device hung up mid-packet: its held bytes go as one discard when the
// link is lost, so the next device's stream starts clean; joined to it they
// would frame a misaligned packet that reads as a good one.
void TestAcquisition::hangUpDropsTheHeldBytes()
{
    QSignalSpy decoded(m_path.get(), &Acquisition::PacketDecoded);
    QSignalSpy discards(m_path.get(), &Acquisition::DiscardCountChanged);
    QSignalSpy lost(&m_path->Port(), &TComPort::RxError);
    QList<QByteArray> sent;
    for (int i = 0; i < 6; ++i)
        sent << uniform(i * 1000 + 7);
    {
        PtyPair pty;
        QVERIFY(pty.IsValid());
        m_path->Port().SetPort(pty.SlavePath());
        m_path->Port().Open();
        QVERIFY(pty.Send(sent[0] + sent[1] + sent[2] + uniform(-5).left(20)));
        QTRY_COMPARE(m_path->Counters().good, quint64(3));
        QTRY_COMPARE(m_path->Framer().PendingText().size(), qsizetype(20));
        pty.CloseMaster();
        QTRY_COMPARE(lost.size(), 1);
    }
    QVERIFY(!m_path->Port().Connected());
    QCOMPARE(m_path->Counters().discard, quint64(1));
    QCOMPARE(discards.size(), 1);
    QVERIFY(m_path->Framer().PendingText().isEmpty());

    // The device back (a new terminal): its packets read as they were sent.
    PtyPair again;
    QVERIFY(again.IsValid());
    m_path->Port().SetPort(again.SlavePath());
    m_path->Port().Open();
    QVERIFY(again.Send(sent[3] + sent[4] + sent[5]));
    QTRY_COMPARE(m_path->Counters().good, quint64(6));
    m_path->Port().Close();
    QCOMPARE(m_path->Counters().discard, quint64(1));
    QCOMPARE(decoded.size(), 6);
    for (int i = 0; i < 6; ++i)
        QCOMPARE(QByteArray(decoded[i][0].value<DecodedPacket>().bytes.data(), PacketSize), sent[i]);
}

#include "tst_acquisition.moc"
