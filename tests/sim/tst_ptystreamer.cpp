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
    return PacketGenerator(seed).Packets(packets);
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
    // What the reader gets is the generator's stream without a hole: had the
    // streamer sent (and so lost) bytes while nobody had the device open, the
    // bytes read after each open would not continue it.
    const QByteArray stream = cleanStream(1, 200);
    QElapsedTimer clock;
    clock.start();
    Stream s;
    StreamOptions o;
    o.BitRate = 921600;
    s.Start(o);
    QSerialPort port;
    const qint64 firstIdleMs = clock.elapsed();
    QVERIFY(openPort(port, s.pty.SlavePath()));
    const QByteArray first = readBytes(port, 28 * 100);
    QCOMPARE(first.first(28 * 100), stream.first(28 * 100));
    port.close();
    // Once the streamer has seen the reader go, nothing more is sent.
    QTRY_COMPARE_WITH_TIMEOUT(s.streamer.Totals().ReadersGone, 1, 10000);
    QElapsedTimer idle;
    idle.start();
    const qint64 sentAtClose = s.streamer.Totals().Bytes;

    // The stream goes on where it stopped when the device is opened again.
    const qint64 secondIdleMs = idle.elapsed();
    QVERIFY(openPort(port, s.pty.SlavePath()));
    const QByteArray again = readBytes(port, 28 * 10);
    QVERIFY(again.size() >= 28 * 10);
    QCOMPARE(again.first(28 * 10), stream.mid(sentAtClose, 28 * 10));
    // The streamer counts a write once it has returned, maybe after the
    // reader has the bytes.
    QTRY_VERIFY(s.streamer.Totals().Bytes >= sentAtClose + 28 * 10);
    const StreamTotals t = s.Finish();
    // Only the time with a reader counts: both spells without one are left out.
    QVERIFY2(t.Seconds <= double(clock.elapsed() - firstIdleMs - secondIdleMs) / 1000,
             qPrintable(QStringLiteral("%1 s of %2 ms").arg(t.Seconds).arg(clock.elapsed())));
}

void TestPtyStreamer::pacesAtTheReadersLineRate()
{
    // The streamer's own totals: what it sent against the time it streamed,
    // which no delay of the reader can distort.
    Stream s;
    StreamOptions o;
    o.BitRate = StreamOptions::FollowLineRate;
    s.Start(o);
    QSerialPort port;
    QVERIFY(openPort(port, s.pty.SlavePath(), 9600));
    readFor(port, 400);
    const StreamTotals slow = s.streamer.Totals();
    // 960 bytes per second at 9600 bit/s, plus a chunk and a packet of slack
    // (and a chunk at the slave's first rate before the reader set its own).
    QVERIFY2(double(slow.Bytes) <= 960 * slow.Seconds + 80,
             qPrintable(QStringLiteral("%1 bytes in %2 s").arg(slow.Bytes).arg(slow.Seconds)));
    QVERIFY(slow.Bytes > 0);

    QVERIFY(port.setBaudRate(921600));
    readFor(port, 400);
    const StreamTotals fast = s.streamer.Totals();
    const double rate = double(fast.Bytes - slow.Bytes) / (fast.Seconds - slow.Seconds);
    QVERIFY2(rate > 20 * 960 && rate <= 92160 * 1.05, qPrintable(QString::number(rate)));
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
    // One second at 300,000 bytes per second, and the rest of the last packet.
    QVERIFY2(t.Bytes >= 300'000 && t.Bytes < 300'000 + 28, qPrintable(QString::number(t.Bytes)));
    const QByteArray got = readBytes(port, t.Bytes, 200);
    QCOMPARE(got.size() + t.LostBytes, t.Bytes);
}

void TestPtyStreamer::demoDeviceStartsAndStops()
{
    DemoDevice demo;
    const QString path = demo.Start(9600);
    QVERIFY(demo.Running());
    QVERIFY(QFile::exists(path));
    QSerialPort port;
    QVERIFY(openPort(port, path, 921600));
    QCOMPARE(readBytes(port, 28 * 10).first(28 * 10), cleanStream(1, 10));

    // A fixed rate holds whatever the line says; following the line then
    // takes the port's rate.
    readFor(port, 300);
    const StreamTotals fixed = demo.Totals();
    QVERIFY2(double(fixed.Bytes) <= 960 * fixed.Seconds + 80, qPrintable(QString::number(fixed.Bytes)));
    demo.SetBitRate(StreamOptions::FollowLineRate);
    readFor(port, 300);
    const StreamTotals followed = demo.Totals();
    const double rate = double(followed.Bytes - fixed.Bytes) / (followed.Seconds - fixed.Seconds);
    QVERIFY2(rate > 20 * 960, qPrintable(QString::number(rate)));

    // Starting again gives a fresh device; stopping takes the device away.
    port.close();
    const QString second = demo.Start();
    QVERIFY(QFile::exists(second));
    demo.Stop();
    QVERIFY(!demo.Running());
    QVERIFY(!QFile::exists(second));
    QCOMPARE(demo.Totals().Packets, 0); // the second run had no reader
    demo.Stop();
}

QTEST_GUILESS_MAIN(TestPtyStreamer)
#include "tst_ptystreamer.moc"
