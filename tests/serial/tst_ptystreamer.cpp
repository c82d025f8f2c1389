#include "DemoDevice.h"
#include "PacketGenerator.h"
#include "PseudoTerminal.h"
#include "PtyStreamer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSerialPort>
#include <QTest>
#include <mutex>
#include <thread>

namespace {

QByteArray cleanStream(quint64 seed, int packets)
{
    PacketGenerator g(seed);
    QByteArray out(qsizetype(packets) * PacketGenerator::PacketBytes, '\0');
    for (int n = 0; n < packets; ++n)
        g.WritePacket(quint64(n), out.data() + qsizetype(n) * PacketGenerator::PacketBytes);
    return out;
}

bool openPort(QSerialPort &port, const QString &path, qint32 baud = 115200)
{
    port.setPortName(path);
    port.setBaudRate(baud);
    return port.open(QIODevice::ReadWrite);
}

// Reads until want bytes have come or nothing has come for quietMs.
QByteArray readBytes(QSerialPort &port, qsizetype want, int quietMs = 2000)
{
    QByteArray got;
    while (got.size() < want && (port.bytesAvailable() > 0 || port.waitForReadyRead(quietMs)))
        got += port.readAll();
    return got;
}

// All that comes within ms.
qsizetype readFor(QSerialPort &port, int ms)
{
    QElapsedTimer clock;
    clock.start();
    qsizetype n = 0;
    while (clock.elapsed() < ms)
        n += readBytes(port, 1, 20).size();
    return n;
}

// Runs a streamer on its own thread for the length of a test.
struct Stream {
    PseudoTerminal pty;
    PacketGenerator gen;
    PtyStreamer streamer{pty, gen};
    StreamTotals totals;
    std::thread thread;

    explicit Stream(quint64 seed = 1) : gen(seed) {}
    void Start(const StreamOptions &o)
    {
        thread = std::thread([this, o] { totals = streamer.Run(o); });
    }
    StreamTotals Finish()
    {
        streamer.Stop();
        thread.join();
        return totals;
    }
    ~Stream()
    {
        if (thread.joinable())
            Finish();
    }
};

} // namespace

class TestPtyStreamer : public QObject {
    Q_OBJECT
private slots:
    void everyPacketArrives_data();
    void everyPacketArrives();
    void sendsOnlyWhileDeviceIsOpen();
    void pacesAtTheReadersLineRate();
    void readsWhatTheReaderSends();
    void fullReaderBufferLosesBytes();
    void demoDeviceStartsAndStops();
};

void TestPtyStreamer::everyPacketArrives_data()
{
    QTest::addColumn<qint64>("bitRate");
    QTest::addColumn<int>("packets");
    QTest::newRow("115200") << qint64(115200) << 150;
    QTest::newRow("921600") << qint64(921600) << 2000;
    QTest::newRow("3000000") << qint64(3000000) << 5000;
    QTest::newRow("unpaced") << StreamOptions::UnpacedRate << 40000;
}

void TestPtyStreamer::everyPacketArrives()
{
    QFETCH(qint64, bitRate);
    QFETCH(int, packets);
    Stream s(9);
    QSerialPort port;
    QVERIFY(openPort(port, s.pty.SlavePath()));
    StreamOptions o;
    o.BitRate = bitRate;
    o.Packets = packets;
    QElapsedTimer clock;
    clock.start();
    s.Start(o);
    const QByteArray got = readBytes(port, qsizetype(packets) * PacketGenerator::PacketBytes);
    const qint64 ns = clock.nsecsElapsed();
    s.thread.join();
    QCOMPARE(got.size(), qsizetype(packets) * PacketGenerator::PacketBytes);
    QVERIFY(got == cleanStream(9, packets));
    QCOMPARE(s.totals.Packets, qint64(packets));
    QCOMPARE(s.totals.Bytes, got.size());
    QCOMPARE(s.totals.LostBytes, 0);
    if (bitRate > 0) {
        // Paced bytes never run ahead of the line: at most one chunk early.
        const double lineNs = double(got.size()) * 10 * 1e9 / double(bitRate);
        QVERIFY2(double(ns) >= lineNs - o.ChunkMs * 1e6, qPrintable(QString::number(ns)));
    }
}

void TestPtyStreamer::sendsOnlyWhileDeviceIsOpen()
{
    Stream s;
    StreamOptions o;
    o.BitRate = 921600;
    s.Start(o);
    QTest::qWait(100);
    QCOMPARE(s.streamer.Totals().Bytes, 0);

    QSerialPort port;
    QVERIFY(openPort(port, s.pty.SlavePath()));
    const QByteArray first = readBytes(port, 28 * 100);
    QCOMPARE(first.first(28 * 100), cleanStream(1, 100));
    port.close();
    QTest::qWait(50);
    const qint64 sentAtClose = s.streamer.Totals().Bytes;
    QTest::qWait(150);
    QCOMPARE(s.streamer.Totals().Bytes, sentAtClose);

    // The stream goes on where it stopped when the device is opened again.
    QVERIFY(openPort(port, s.pty.SlavePath()));
    QVERIFY(!readBytes(port, 28 * 10).isEmpty());
    QVERIFY(s.streamer.Totals().Bytes > sentAtClose);
    const StreamTotals t = s.Finish();
    QVERIFY(t.Seconds < 0.5); // only the time with a reader counts
}

void TestPtyStreamer::pacesAtTheReadersLineRate()
{
    Stream s;
    StreamOptions o;
    o.BitRate = StreamOptions::FollowLineRate;
    s.Start(o);
    QSerialPort port;
    QVERIFY(openPort(port, s.pty.SlavePath(), 9600));
    const qsizetype slow = readFor(port, 500);
    // 960 bytes per second at 9600 bit/s, plus a chunk of slack.
    QVERIFY2(slow <= 960 / 2 + 10, qPrintable(QString::number(slow)));
    QVERIFY(slow >= 960 / 4);

    QVERIFY(port.setBaudRate(921600));
    readFor(port, 50);
    const qsizetype fast = readFor(port, 500);
    QVERIFY2(fast > 10 * slow, qPrintable(QStringLiteral("%1 then %2").arg(slow).arg(fast)));
}

void TestPtyStreamer::readsWhatTheReaderSends()
{
    Stream s;
    QByteArray seen;
    std::mutex m;
    s.streamer.SetRxHandler([&](const char *data, qsizetype n) {
        std::lock_guard lock(m);
        seen.append(data, n);
    });
    StreamOptions o;
    o.BitRate = StreamOptions::UnpacedRate; // and the reader never reads
    s.Start(o);
    QSerialPort port;
    QVERIFY(openPort(port, s.pty.SlavePath()));
    const QByteArray sent("\x55\xAA\x0D\x00\xFFu", 6);
    QCOMPARE(port.write(sent), 6);
    QVERIFY(port.waitForBytesWritten(1000));
    const auto seenNow = [&] {
        std::lock_guard lock(m);
        return seen;
    };
    QTRY_COMPARE_WITH_TIMEOUT(seenNow(), sent, 2000);
    // Stop ends the run while it waits for the reader to take more.
    QElapsedTimer clock;
    clock.start();
    const StreamTotals t = s.Finish();
    QVERIFY(clock.elapsed() < 500);
    QCOMPARE(t.ReceivedBytes, 6);
    QVERIFY(t.Bytes > 0);
}

void TestPtyStreamer::fullReaderBufferLosesBytes()
{
    // A reader that does not read loses what its buffer cannot hold, as on a
    // line without flow control; the count says so.
    Stream s;
    QSerialPort port;
    QVERIFY(openPort(port, s.pty.SlavePath()));
    StreamOptions o;
    o.BitRate = 3'000'000;
    o.Seconds = 1.0;
    QElapsedTimer clock;
    clock.start();
    s.Start(o);
    s.thread.join();
    const StreamTotals t = s.totals;
    QVERIFY(t.LostBytes > 0);
    QVERIFY(t.Bytes >= 280'000); // one second at 300,000 bytes per second
    QVERIFY(t.Bytes <= 310'000); // and a few chunks more while it finishes
    const QByteArray got = readBytes(port, t.Bytes, 200);
    QCOMPARE(got.size() + t.LostBytes, t.Bytes);
}

void TestPtyStreamer::demoDeviceStartsAndStops()
{
    DemoDevice demo;
    const QString path = demo.Start();
    QVERIFY(demo.Running());
    QVERIFY(QFile::exists(path));
    QSerialPort port;
    QVERIFY(openPort(port, path, 921600));
    QCOMPARE(readBytes(port, 28 * 50).first(28 * 50), cleanStream(1, 50));

    // A fixed rate overrides the line's.
    demo.SetBitRate(9600);
    readFor(port, 50);
    const qsizetype n = readFor(port, 300);
    QVERIFY2(n <= 960 * 3 / 10 + 10, qPrintable(QString::number(n)));

    // Starting again gives a fresh device; stopping takes the device away.
    port.close();
    const QString second = demo.Start();
    QVERIFY(QFile::exists(second));
    demo.Stop();
    QVERIFY(!demo.Running());
    QVERIFY(!QFile::exists(second));
    demo.Stop();
}

QTEST_GUILESS_MAIN(TestPtyStreamer)
#include "tst_ptystreamer.moc"
