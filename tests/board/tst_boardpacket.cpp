/*
 * Checks the conversions between a board packet's bytes, the signed 24-bit samples in it and the
 * float values scaled from them. The first tests decode packets built by hand, which pins the byte
 * layout without help from the encoder; the next pass samples through EncodePacket and
 * DecodeSamples. The last ones turn scaled values back into samples, which must be exact over the
 * whole range.
 */
#include "BoardPacket.h"
#include "SampleScale.h"

#include <QTest>

namespace {

// Channels count from 1 here, so channel 1 fills bytes 3 to 5 and channel 8 bytes 24 to 26, while
// the decoded arrays count from 0.
QByteArray packetWithChannel(int channel, quint8 hi, quint8 mid, quint8 lo)
{
    QByteArray p(PacketSize, '\0');
    p[0] = PacketStart;
    p[PacketSize - 1] = PacketStop;
    p[3 * channel] = char(hi);
    p[3 * channel + 1] = char(mid);
    p[3 * channel + 2] = char(lo);
    return p;
}

} // namespace

class TestBoardPacket : public QObject {
    Q_OBJECT
private slots:
    void charsToInt();
    void sampleValues_data();
    void sampleValues();
    void everyChannelAtItsOffsets();
    void frameBytesAreNotRead();
    void encodeThenDecode_data();
    void encodeThenDecode();
    void valueBackToSample_data();
    void valueBackToSample();
    void everySampleComesBack();
};

void TestBoardPacket::charsToInt()
{
    // The first byte is the least significant, the reverse of the order in a packet, and the
    // result is unsigned: three FF bytes give 16777215, not -1.
    QCOMPARE(CharsToInt("\x01\x02\x03"), 0x030201);
    QCOMPARE(CharsToInt("\xFF\xFF\xFF"), 0xFFFFFF);
}

void TestBoardPacket::sampleValues_data()
{
    QTest::addColumn<int>("hi");
    QTest::addColumn<int>("mid");
    QTest::addColumn<int>("lo");
    QTest::addColumn<double>("value");
    // Two's complement samples, 3 * v / 10,000,000 rounded once to single precision.
    QTest::newRow("largest") << 0x7F << 0xFF << 0xFF << 2.5165820121765137;
    // 0x800000 is -8388608, and 3 * 8388608 / 10,000,000 is 2.5165824; the expected number is the
    // nearest float written out as a double.
    QTest::newRow("smallest") << 0x80 << 0x00 << 0x00 << -2.516582489013672;
    QTest::newRow("minus one") << 0xFF << 0xFF << 0xFF << -3.000000106112566e-07;
    QTest::newRow("minus two") << 0xFF << 0xFF << 0xFE << -6.000000212225132e-07;
    QTest::newRow("one") << 0x00 << 0x00 << 0x01 << 3.000000106112566e-07;
    QTest::newRow("zero") << 0x00 << 0x00 << 0x00 << 0.0;
}

void TestBoardPacket::sampleValues()
{
    QFETCH(int, hi);
    QFETCH(int, mid);
    QFETCH(int, lo);
    QFETCH(double, value);
    const auto values = DecodeChannels(packetWithChannel(1, hi, mid, lo).constData());
    // QCOMPARE lets floats differ by a relative error of about 1e-5 but doubles by about 1e-12, so
    // the widening makes a result one float step off fail.
    QCOMPARE(double(values[0]), value);
    for (int k = 1; k < ChannelCount; ++k)
        QCOMPARE(values[k], 0.0f);
}

void TestBoardPacket::everyChannelAtItsOffsets()
{
    // A top byte of 0x01 is sample 65536, or 0.0196608; it must show up at index n - 1 and leave
    // the other channels at zero.
    for (int n = 1; n <= ChannelCount; ++n) {
        const auto values = DecodeChannels(packetWithChannel(n, 0x01, 0, 0).constData());
        for (int k = 0; k < ChannelCount; ++k)
            QCOMPARE(values[k], k == n - 1 ? float(3.0 * 65536 / 10'000'000) : 0.0f);
    }
}

void TestBoardPacket::frameBytesAreNotRead()
{
    QByteArray p = packetWithChannel(8, 0x12, 0x34, 0x56);
    const auto before = DecodeChannels(p.constData());
    // Bytes 0 to 2 come before the first sample and byte 27 after the last. Decoding does not
    // reject the changed bytes, so checking the frame is left to the caller.
    for (int offset : {0, 1, 2, 27})
        p[offset] = char(0xA5);
    QCOMPARE(DecodeChannels(p.constData()), before);
}

// Every class of sample, in every channel at once and in one channel among
// others: the packet's bytes decode to the samples that were encoded.
void TestBoardPacket::encodeThenDecode_data()
{
    QTest::addColumn<int>("sample");
    QTest::addColumn<QByteArray>("bytes"); // most significant first
    // The explicit length keeps the zero bytes; from the literal alone the array would stop at the
    // first one and be empty.
    QTest::newRow("zero") << 0 << QByteArray("\x00\x00\x00", 3);
    QTest::newRow("one") << 1 << QByteArray("\x00\x00\x01", 3);
    QTest::newRow("minus one") << -1 << QByteArray("\xFF\xFF\xFF", 3);
    QTest::newRow("largest") << SampleMax << QByteArray("\x7F\xFF\xFF", 3);
    QTest::newRow("smallest, 0x800000") << SampleMin << QByteArray("\x80\x00\x00", 3);
    QTest::newRow("one above the smallest") << SampleMin + 1 << QByteArray("\x80\x00\x01", 3);
    QTest::newRow("start byte inside") << 0x550D75 << QByteArray("\x55\x0D\x75", 3);
}

void TestBoardPacket::encodeThenDecode()
{
    QFETCH(int, sample);
    QFETCH(QByteArray, bytes);
    for (int k = 0; k < ChannelCount; ++k) {
        // Declared inside the loop, so the tested sample replaces channel k and the others return
        // to their own values. These mix signs and sizes, so a sign or carry spilling into a
        // neighbour would show.
        qint32 samples[ChannelCount] = {7, -7, 70000, -70000, 1, -1, 0, 123456};
        samples[k] = sample;
        char packet[PacketSize];
        EncodePacket(samples, 'a', 'b', packet);
        QCOMPARE(packet[0], PacketStart);
        QCOMPARE(packet[1], 'a');
        QCOMPARE(packet[2], 'b');
        QCOMPARE(packet[PacketSize - 1], PacketStop);
        QCOMPARE(QByteArray(packet + SampleOffset(k), 3), bytes);
        const auto decoded = DecodeSamples(packet);
        for (int j = 0; j < ChannelCount; ++j)
            QCOMPARE(decoded[size_t(j)], samples[j]);
    }
}

void TestBoardPacket::valueBackToSample_data()
{
    QTest::addColumn<double>("volts");
    QTest::addColumn<int>("sample");
    QTest::newRow("zero") << 0.0 << 0;
    QTest::newRow("minus zero") << -0.0 << 0;
    QTest::newRow("one step") << double(ScaleSample(1)) << 1;
    QTest::newRow("minus one step") << double(ScaleSample(-1)) << -1;
    QTest::newRow("largest") << double(ScaleSample(SampleMax)) << SampleMax;
    QTest::newRow("smallest") << double(ScaleSample(SampleMin)) << SampleMin;
    // One step is 3e-7, so the border between samples 0 and 1 lies at 1.5e-7.
    QTest::newRow("just under half a step") << 1.49e-7 << 0;
    QTest::newRow("just over half a step") << 1.51e-7 << 1;
    // 3.0 would be sample 10,000,000, beyond 8388607; it is clamped and does not wrap around.
    QTest::newRow("above the range") << 3.0 << SampleMax;
    QTest::newRow("below the range") << -3.0 << SampleMin;
    QTest::newRow("not a number") << qQNaN() << 0;
}

void TestBoardPacket::valueBackToSample()
{
    QFETCH(double, volts);
    QFETCH(int, sample);
    QCOMPARE(SampleOfValue(volts), sample);
}

// The float's error stays under half a step over the whole 24-bit range, so
// a recording's values turn back into exactly the samples received.
void TestBoardPacket::everySampleComesBack()
{
    // The largest values lie between 2 and 4, where neighbouring floats are about 2.4e-7 apart.
    // Rounding is thus off by at most 1.2e-7, less than the half step of 1.5e-7. The loop covers
    // all 16,777,216 samples.
    for (qint32 s = SampleMin; s <= SampleMax; ++s)
        if (SampleOfValue(ScaleSample(s)) != s)
            QFAIL(qPrintable(QStringLiteral("sample %1 came back as %2").arg(s).arg(SampleOfValue(ScaleSample(s)))));
}

QTEST_GUILESS_MAIN(TestBoardPacket)
#include "tst_boardpacket.moc"
