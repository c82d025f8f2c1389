#include "PacketClock.h"
#include "TComDataPacket.h"

#include <QTest>
#include <cmath>

namespace {

// A clean 28-byte packet.
QByteArray P()
{
    QByteArray p(28, 'a');
    p[0] = 'U';
    p[27] = '\r';
    return p;
}

QByteArray noise(int n) { return QByteArray(n, 'x'); }

using Chunks = QList<QByteArray>;
using Times = QList<qint64>;

struct Timed {
    Times times;
    Times reads; // the read time of each packet's chunk
    Times spans; // that chunk's line time, at least 1 ns a byte
};

// The chunks through a framer, as the pipeline runs them: each read is
// announced to the clock, then framed; discards and short packets are
// skipped, good packets timed.
Timed run(const Chunks &chunks, const Times &readTimes, double bits, qint64 rate)
{
    PacketClock clock;
    clock.SetLine(bits, rate);
    TComDataPacket framer;
    framer.SetCaseInsensitive(true);
    Timed out;
    int chunk = 0;
    framer.OnPacket = [&](QByteArrayView p, qint64 readTimeNs) {
        if (p.size() != 28) {
            clock.Skip(p.size());
            return;
        }
        out.times << clock.Packet(p.size(), readTimeNs);
        out.reads << readTimeNs;
        const qint64 bytes = chunks[chunk].size();
        out.spans << std::max<qint64>(bytes, std::llround(double(bytes) * clock.ByteTimeNs()));
    };
    framer.OnDiscard = [&](QByteArrayView d) { clock.Skip(d.size()); };
    for (; chunk < chunks.size(); ++chunk) {
        clock.Read(chunks[chunk].size(), readTimes[chunk]);
        framer.RxBuf(chunks[chunk].constData(), chunks[chunk].size(), readTimes[chunk]);
    }
    return out;
}

} // namespace

class TestPacketClock : public QObject {
    Q_OBJECT
private slots:
    void packetTimes_data();
    void packetTimes();
    void unannouncedBytesKeepTheirReadTime();
};

void TestPacketClock::packetTimes_data()
{
    QTest::addColumn<Chunks>("chunks");
    QTest::addColumn<Times>("readTimes");
    QTest::addColumn<double>("bits");
    QTest::addColumn<qint64>("rate");
    QTest::addColumn<Times>("expected");
    // 10 bits a byte at 115200 bit/s: 86,805.6 ns a byte, 2,430,556 ns a packet.
    const qint64 t0 = 1'000'000'000;
    QTest::newRow("one packet a read, at line rate")
        << Chunks{P(), P(), P()} << Times{t0, t0 + 2'430'556, t0 + 4'861'111} << 10.0 << qint64(115200)
        << Times{t0, t0 + 2'430'556, t0 + 4'861'111};
    QTest::newRow("three packets in one read")
        << Chunks{P() + P() + P()} << Times{t0} << 10.0 << qint64(115200)
        << Times{t0 - 4'861'111, t0 - 2'430'556, t0};
    QTest::newRow("a packet across two reads, another behind it")
        << Chunks{P().left(10), P().mid(10) + P()} << Times{t0, t0 + 4'000'000} << 10.0 << qint64(115200)
        << Times{t0 + 4'000'000 - 2'430'556, t0 + 4'000'000};
    QTest::newRow("noise and a short frame take line time too")
        << Chunks{noise(5) + P() + "U12\r", P() + noise(3)} << Times{t0, t0 + 5'000'000} << 10.0
        << qint64(115200)
        << Times{t0 - std::llround(4 * 86805.5556), t0 + 5'000'000 - std::llround(3 * 86805.5556)};
    // 8 data bits, even parity, 2 stop bits: 12 bits, at 921600 bit/s 13,020.8 ns a byte.
    QTest::newRow("8E2 at 921600")
        << Chunks{P() + P()} << Times{t0} << 12.0 << qint64(921600)
        << Times{t0 - std::llround(28 * 12e9 / 921600), t0};
    // A pseudo-terminal at 9600 bit/s that delivers at once: the second read's
    // first packet would lie before the first read's last; it follows it by 1 ns.
    QTest::newRow("reads faster than their line time")
        << Chunks{P() + P(), P() + P()} << Times{t0, t0 + 10} << 10.0 << qint64(9600)
        << Times{t0 - 29'166'667, t0, t0 + 1, t0 + 10};
    QTest::newRow("no bit rate: one time a read, 1 ns apart")
        << Chunks{P() + P() + P(), P()} << Times{t0, t0 + 2} << 10.0 << qint64(0)
        << Times{t0, t0 + 1, t0 + 2, t0 + 3};
    // Reads that come in late and together: a later read's packets still
    // rise from the earlier ones'.
    QTest::newRow("a read at the same time as the last")
        << Chunks{P(), P()} << Times{t0, t0} << 10.0 << qint64(115200)
        << Times{t0, t0 + 1};
}

void TestPacketClock::packetTimes()
{
    QFETCH(Chunks, chunks);
    QFETCH(Times, readTimes);
    QFETCH(double, bits);
    QFETCH(qint64, rate);
    QFETCH(Times, expected);
    const Timed t = run(chunks, readTimes, bits, rate);
    QCOMPARE(t.times, expected);
    for (qsizetype i = 0; i < t.times.size(); ++i) {
        if (i > 0)
            QVERIFY2(t.times[i] > t.times[i - 1], qPrintable(QString::number(i)));
        QVERIFY2(t.times[i] <= t.reads[i] + t.spans[i], qPrintable(QString::number(i)));
    }
}

// Packets handed to the clock that no read announced (a framer fed
// directly) take the read time they come with, and the reads after them are
// timed as usual.
void TestPacketClock::unannouncedBytesKeepTheirReadTime()
{
    PacketClock clock;
    clock.SetLine(10, 115200);
    QCOMPARE(clock.Packet(28, 500), qint64(500));
    clock.Skip(3);
    QCOMPARE(clock.Packet(28, 400), qint64(501));
    clock.Read(56, 10'000'000);
    QCOMPARE(clock.Packet(28, 0), qint64(10'000'000 - std::llround(28 * 86805.5556)));
    QCOMPARE(clock.Packet(28, 0), qint64(10'000'000));
}

QTEST_GUILESS_MAIN(TestPacketClock)
#include "tst_packetclock.moc"
