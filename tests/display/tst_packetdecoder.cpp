/*
 * Checks how the bytes of a packet become channel values and how the packet counters behave at
 * their limits. Most tests build a packet with one channel set, pass it to DecodeChannels and
 * compare the whole result, so a value that lands in the wrong channel shows up as well.
 */
#include "PacketCounters.h"
#include "PacketDecoder.h"

#include <QTest>

namespace {

// channel counts from 1: its three bytes start at 3 * channel, high byte first, so channel 1 takes
// offsets 3 to 5 and channel 8 takes 24 to 26. The decoded values count from 0.
QByteArray packetWithChannel(int channel, quint8 hi, quint8 mid, quint8 lo)
{
    QByteArray p(PacketSize, '\0');
    p[0] = 'U';
    p[PacketSize - 1] = '\r';
    p[3 * channel] = char(hi);
    p[3 * channel + 1] = char(mid);
    p[3 * channel + 2] = char(lo);
    return p;
}

} // namespace

class TestPacketDecoder : public QObject {
    Q_OBJECT
private slots:
    void charsToInt();
    void sampleValues_data();
    void sampleValues();
    void everyChannelAtItsOffsets();
    void frameBytesAreNotRead();
    void countersWrap();
};

void TestPacketDecoder::charsToInt()
{
    // The first byte is the lowest here, the reverse of the order in a packet, and the result is
    // not sign-extended.
    QCOMPARE(CharsToInt("\x01\x02\x03"), 0x030201);
    QCOMPARE(CharsToInt("\xFF\xFF\xFF"), 0xFFFFFF);
}

void TestPacketDecoder::sampleValues_data()
{
    QTest::addColumn<int>("hi");
    QTest::addColumn<int>("mid");
    QTest::addColumn<int>("lo");
    QTest::addColumn<double>("value");
    // Two's complement samples, 3 * v / 10,000,000 rounded once to single precision.
    QTest::newRow("largest") << 0x7F << 0xFF << 0xFF << 2.5165820121765137;
    QTest::newRow("smallest") << 0x80 << 0x00 << 0x00 << -2.516582489013672;
    QTest::newRow("minus one") << 0xFF << 0xFF << 0xFF << -3.000000106112566e-07;
    QTest::newRow("minus two") << 0xFF << 0xFF << 0xFE << -6.000000212225132e-07;
    QTest::newRow("one") << 0x00 << 0x00 << 0x01 << 3.000000106112566e-07;
    QTest::newRow("zero") << 0x00 << 0x00 << 0x00 << 0.0;
}

void TestPacketDecoder::sampleValues()
{
    QFETCH(int, hi);
    QFETCH(int, mid);
    QFETCH(int, lo);
    QFETCH(double, value);
    const auto values = DecodeChannels(packetWithChannel(1, hi, mid, lo).constData());
    QCOMPARE(double(values[0]), value);
    for (int k = 1; k < ChannelCount; ++k)
        QCOMPARE(values[k], 0.0f);
}

void TestPacketDecoder::everyChannelAtItsOffsets()
{
    for (int n = 1; n <= ChannelCount; ++n) {
        // A high byte of 1 is worth 65536 steps; read as a middle or low byte it would give a
        // smaller value.
        const auto values = DecodeChannels(packetWithChannel(n, 0x01, 0, 0).constData());
        for (int k = 0; k < ChannelCount; ++k)
            QCOMPARE(values[k], k == n - 1 ? float(3.0 * 65536 / 10'000'000) : 0.0f);
    }
}

void TestPacketDecoder::frameBytesAreNotRead()
{
    QByteArray p = packetWithChannel(8, 0x12, 0x34, 0x56);
    const auto before = DecodeChannels(p.constData());
    // These offsets lie before channel 1 and after channel 8.
    for (int offset : {0, 1, 2, 27})
        p[offset] = char(0xA5);
    QCOMPARE(DecodeChannels(p.constData()), before);
}

void TestPacketDecoder::countersWrap()
{
    PacketCounters c;
    c.GoodCount = 2147483647;
    c.DiscardCount = 2147483647;
    c.SampleIndex = 65535;
    c.CountGood();
    c.CountDiscard();
    c.AdvanceSample();
    // Written as a subtraction because 2147483648 does not fit an int.
    QCOMPARE(c.GoodCount, qint32(-2147483647 - 1));
    QCOMPARE(c.DiscardCount, qint32(-2147483647 - 1));
    QCOMPARE(c.SampleIndex, quint64(65536)); // never wraps
}

QTEST_GUILESS_MAIN(TestPacketDecoder)
#include "tst_packetdecoder.moc"
