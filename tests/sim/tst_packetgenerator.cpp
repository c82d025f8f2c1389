/*
 * Tests a generator of board packets for its waveforms, its deliberate faults and its added tones.
 * WritePacket and Sample take a packet number and leave the generator as it is, while Next makes
 * the next packet in turn and may damage it. The tests use the first two as the reference for what
 * Next returns, and pass whole streams through TComDataPacket to see what a receiver gets. Seeds
 * are fixed, so each run sees the same packets and faults, and the statistical limits give the
 * same result every time.
 */
#include "BoardPacket.h"
#include "SampleScale.h"
#include "PacketGenerator.h"
#include "TComDataPacket.h"

#include <QRandomGenerator>
#include <QSet>
#include <QTest>
#include <bit>
#include <cmath>

namespace {

// Packet `n` without any fault. It does not advance the generator, so it can be called before,
// between or after calls of Next.
QByteArray cleanPacket(const PacketGenerator &g, quint64 n)
{
    QByteArray p(PacketGenerator::PacketBytes, '\0');
    g.WritePacket(n, p.data());
    return p;
}

// Advances the generator by `packets`. The length of each piece varies: noise makes it longer than
// a packet, a lost byte or an early end makes it shorter.
QByteArray stream(PacketGenerator &g, int packets)
{
    QByteArray out;
    // Next needs room for the longest noise burst plus a whole packet. WritePacket fills
    // PacketBytes only.
    char buf[PacketGenerator::MaxOutputBytes];
    for (int i = 0; i < packets; ++i)
        out.append(buf, g.Next(buf).Bytes);
    return out;
}

// The carriage return ends a packet and U starts one. The small u counts as well, because the
// framer below runs with case ignored.
bool isBoundary(char c)
{
    return c == '\r' || c == 'U' || c == 'u';
}

// A 24-bit raw sample as the decoder shows it.
double scaled(double raw)
{
    // For example, the centre of channel 0, 7340032, gives about 2.202 V, and the largest sample,
    // 8388607, about 2.517 V.
    return raw * 3.0 / 10'000'000.0;
}

// Samples are moved off boundary bytes by at most 32768.
constexpr double Nudge = 32768 * 3.0 / 10'000'000.0;

} // namespace

class TestPacketGenerator : public QObject {
    Q_OBJECT
private slots:
    void sameSeedSameStream();
    void packetsFrameAndDecode();
    void waveformValues_data();
    void waveformValues();
    void channelsKeepApart();
    void faults_data();
    void faults();
    void queuedFaultHitsNextPacket();
    void streamFramesInAnyChunks_data();
    void streamFramesInAnyChunks();
    void toneIsAddedAgainstThePacedRate_data();
    void toneIsAddedAgainstThePacedRate();
    void toneTexts_data();
    void toneTexts();
};

void TestPacketGenerator::sameSeedSameStream()
{
    // Two equal seeds and a different one. With a fault rate of 0.05, about 250 of the 5000
    // packets are damaged, so the comparison covers the choice of faults as well as the samples.
    PacketGenerator a(7), b(7), c(8);
    for (PacketGenerator *g : {&a, &b, &c})
        g->SetFaults(AllPacketFaults, 0.05);
    const QByteArray sa = stream(a, 5000);
    QCOMPARE(stream(b, 5000), sa);
    QVERIFY(stream(c, 5000) != sa);
    // Only the noise channel depends on the seed.
    for (quint64 n : {0ull, 123ull, 99999ull})
        for (int ch = 0; ch < PacketGenerator::Channels; ++ch)
            if (ch != 5)
                QCOMPARE(a.Sample(ch, n), c.Sample(ch, n));
}

void TestPacketGenerator::packetsFrameAndDecode()
{
    PacketGenerator g(3);
    char buf[PacketGenerator::MaxOutputBytes];
    QSet<QByteArray> counters;
    for (quint64 n = 0; n < 20000; ++n) {
        // Without SetFaults no packet is damaged, and Next counts from 0: its nth packet holds the
        // samples of number `n`.
        const auto out = g.Next(buf);
        QCOMPARE(out.Bytes, PacketSize);
        QCOMPARE(out.Fault, PacketFault::None);
        QCOMPARE(buf[0], 'U');
        QCOMPARE(buf[PacketSize - 1], '\r');
        // Nothing inside a packet can end it early or look like a start.
        for (int i = 1; i < PacketSize - 1; ++i)
            QVERIFY2(!isBoundary(buf[i]), qPrintable(QStringLiteral("packet %1 byte %2").arg(n).arg(i)));
        const auto values = DecodeChannels(buf);
        // The match is exact, so Sample already includes the small shift that keeps boundary bytes
        // out of the packet.
        for (int ch = 0; ch < ChannelCount; ++ch)
            QCOMPARE(values[ch], ScaleSample(g.Sample(ch, n)));
        counters.insert(QByteArray(buf + 1, 2));
    }
    // Two bytes that each avoid three boundary values can take 253 * 253 = 64009 forms, enough for
    // 20000 packets without a repeat.
    QCOMPARE(counters.size(), 20000); // the counter bytes tell packets apart
    QCOMPARE(g.PacketsMade(), 20000u);
}

void TestPacketGenerator::waveformValues_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<quint64>("n");
    QTest::addColumn<double>("raw");
    // Channel k's band is centred on 2^20 * (7 - 2k) with a half-width of 0.9 * 2^20.
    const double c[8] = {7340032, 5242880, 3145728, 1048576, -1048576, -3145728, -5242880, -7340032};
    // In volts this half-width is about 0.283. Neighbouring centres lie 2097152 apart and a band
    // is 1887436.8 wide, which leaves a gap of 209715.2, more than the 65536 that two shifted
    // samples can take up.
    const double h = 943718.4;
    QTest::newRow("sine start") << 0 << quint64(0) << c[0];
    // A quarter of the 40-packet period. The trough below is at 4030 = 100 * 40 + 30, three
    // quarters into a later one.
    QTest::newRow("sine peak") << 0 << quint64(10) << c[0] + h;
    QTest::newRow("sine trough, later period") << 0 << quint64(4030) << c[0] - h;
    // The level changes between 24 and 25. It swings by only 0.8 of the half-width, which
    // channelsKeepApart has to allow for.
    QTest::newRow("square high") << 1 << quint64(24) << c[1] + 0.8 * h;
    QTest::newRow("square low") << 1 << quint64(25) << c[1] - 0.8 * h;
    QTest::newRow("triangle bottom") << 2 << quint64(0) << c[2] - h;
    QTest::newRow("triangle rising") << 2 << quint64(15) << c[2];
    // 90 is one period of 60 and a half, so the top is tested beyond the first period.
    QTest::newRow("triangle top") << 2 << quint64(90) << c[2] + h;
    QTest::newRow("sawtooth bottom") << 3 << quint64(32) << c[3] - h;
    QTest::newRow("sawtooth middle") << 3 << quint64(16) << c[3];
    // The last step of 32 does not reach the top: 2 * 31 / 32 - 1 is 0.9375 of the half-width.
    QTest::newRow("sawtooth near top") << 3 << quint64(31) << c[3] + h * (2.0 * 31 / 32 - 1);
    // The slow tone has a period of 80 packets and a share of 0.6, the fast one 12 and 0.4. 260 is
    // three slow periods and a quarter, so the slow part is at its peak; in the next row, 3 is a
    // quarter of 12 and the fast part is.
    QTest::newRow("two-tone slow peak") << 4 << quint64(20 + 240) << c[4] + h * (0.6 + 0.4 * std::sin(2 * M_PI * 260 / 12));
    QTest::newRow("two-tone fast peak") << 4 << quint64(3) << c[4] + h * (0.6 * std::sin(2 * M_PI * 3 / 80) + 0.4);
    QTest::newRow("ramp bottom") << 6 << quint64(800) << c[6] - h;
    // 200 is the middle of a ramp over 400 packets, and 800 above is the start of the third one.
    // The noise on channel 5 has no row, as its values depend on the seed.
    QTest::newRow("ramp middle") << 6 << quint64(200) << c[6];
    QTest::newRow("burst rest") << 7 << quint64(64) << c[7];
    // Two packets after 300 the burst has faded to exp(-2 / 15), about 0.875 of the half-width.
    QTest::newRow("burst first peak") << 7 << quint64(300 + 2) << c[7] + h * std::exp(-2 / 15.0);
}

void TestPacketGenerator::waveformValues()
{
    QFETCH(int, channel);
    QFETCH(quint64, n);
    QFETCH(double, raw);
    PacketGenerator g(11);
    char buf[PacketGenerator::PacketBytes];
    g.WritePacket(n, buf);
    const double value = DecodeChannels(buf)[channel];
    // The packet may hold a shifted sample, so the formula is only met to within one Nudge, about
    // 0.0098 V.
    QVERIFY2(std::fabs(value - scaled(raw)) <= Nudge,
             qPrintable(QStringLiteral("%1, expected %2").arg(value).arg(scaled(raw))));
}

void TestPacketGenerator::channelsKeepApart()
{
    // Each channel stays in its own band and fills most of it, so eight traces
    // on one axis never cross.
    PacketGenerator g(5);
    double lo[8], hi[8];
    std::fill(lo, lo + 8, 1e9);
    std::fill(hi, hi + 8, -1e9);
    char buf[PacketGenerator::PacketBytes];
    // 4000 packets cover many periods of the slow waveforms too, so the lowest and highest values
    // are really reached.
    for (quint64 n = 0; n < 4000; ++n) {
        g.WritePacket(n, buf);
        const auto v = DecodeChannels(buf);
        for (int ch = 0; ch < 8; ++ch) {
            lo[ch] = std::min(lo[ch], double(v[ch]));
            hi[ch] = std::max(hi[ch], double(v[ch]));
        }
    }
    const double band = scaled(2 * 943718.4);
    for (int ch = 0; ch < 8; ++ch) {
        // The square wave sets this limit: it spans 0.8 of the band, and two shifts can take away
        // at most 0.035 of that, which still leaves 0.765.
        QVERIFY2(hi[ch] - lo[ch] > 0.75 * band, qPrintable(QString::number(ch)));
        if (ch > 0)
            QVERIFY(hi[ch] < lo[ch - 1]);
    }
    QVERIFY(hi[0] < scaled(8388607) && lo[7] > scaled(-8388608));
}

void TestPacketGenerator::faults_data()
{
    QTest::addColumn<unsigned>("kinds");
    QTest::addColumn<double>("rate");
    // Kinds without a rate must do nothing: every packet has to come out clean.
    QTest::newRow("off") << AllPacketFaults << 0.0;
    QTest::newRow("all kinds at 10%") << AllPacketFaults << 0.1;
    QTest::newRow("noise every packet") << unsigned(PacketFault::NoiseBurst) << 1.0;
    QTest::newRow("drops at 5%") << unsigned(PacketFault::DroppedByte) << 0.05;
    QTest::newRow("short frames and drops at 20%")
        << unsigned(unsigned(PacketFault::ShortFrame) | unsigned(PacketFault::DroppedByte)) << 0.2;
}

void TestPacketGenerator::faults()
{
    QFETCH(unsigned, kinds);
    QFETCH(double, rate);
    constexpr int N = 20000;
    PacketGenerator g(21);
    g.SetFaults(kinds, rate);
    char buf[PacketGenerator::MaxOutputBytes];
    PacketFaultCounts seen;
    for (quint64 n = 0; n < N; ++n) {
        // Taken before Next, under the same number, as the undamaged form of the packet that Next
        // is about to make.
        const QByteArray clean = cleanPacket(g, n);
        const auto out = g.Next(buf);
        const QByteArray got(buf, out.Bytes);
        QVERIFY(out.Fault == PacketFault::None || (kinds & unsigned(out.Fault)));
        switch (out.Fault) {
        case PacketFault::None:
            QCOMPARE(got, clean);
            break;
        case PacketFault::NoiseBurst: {
            ++seen.NoiseBursts;
            // Noise goes in front of the packet, which follows it whole. It may hold no start
            // character, or the framer could take it for the start of a packet.
            const qsizetype noise = got.size() - PacketSize;
            QVERIFY(noise >= 1 && noise <= PacketGenerator::MaxNoiseBytes);
            QVERIFY(!got.first(noise).contains('U') && !got.first(noise).contains('u'));
            QCOMPARE(got.sliced(noise), clean);
            break;
        }
        case PacketFault::DroppedByte: {
            ++seen.DroppedBytes;
            QCOMPARE(got.size(), PacketSize - 1);
            // The place of the lost byte is not reported, so each one is tried. Where equal bytes
            // stand side by side, more than one place fits, and the first is enough.
            bool found = false;
            for (int i = 0; i < PacketSize && !found; ++i)
                found = QByteArray(clean).remove(i, 1) == got;
            QVERIFY(found);
            break;
        }
        case PacketFault::ShortFrame:
            ++seen.ShortFrames;
            // At least the start byte stays, and the end byte is put after the cut: a cut after 5
            // bytes gives 6 bytes in all.
            QVERIFY(got.size() >= 2 && got.size() < PacketSize);
            QCOMPARE(got.first(got.size() - 1), clean.first(got.size() - 1));
            QCOMPARE(got.back(), '\r');
            break;
        }
    }
    QCOMPARE(g.Faults().NoiseBursts, seen.NoiseBursts);
    QCOMPARE(g.Faults().DroppedBytes, seen.DroppedBytes);
    QCOMPARE(g.Faults().ShortFrames, seen.ShortFrames);
    // The number of damaged packets is binomial: allow five standard deviations.
    const double mean = N * rate, sigma = std::sqrt(N * rate * (1 - rate));
    QVERIFY2(std::fabs(double(seen.Total()) - mean) <= 5 * sigma + 0.5,
             qPrintable(QString::number(seen.Total())));
    // Each kind is one bit, so the bits set give the number of kinds that share the faults. With
    // three kinds at 10%, each needs more than 0.7 * 2000 / 3, about 467. A kind that is not
    // switched on stays at 0, which passes.
    const int kindCount = std::popcount(kinds);
    for (qint64 perKind : {seen.NoiseBursts, seen.DroppedBytes, seen.ShortFrames})
        QVERIFY(perKind == 0 || perKind > 0.7 * mean / kindCount);
}

// A queued fault works without SetFaults and is used up by one packet: the next call gives a clean
// one again. Queued faults count in Faults() like random ones.
void TestPacketGenerator::queuedFaultHitsNextPacket()
{
    PacketGenerator g(2);
    char buf[PacketGenerator::MaxOutputBytes];
    for (PacketFault f : {PacketFault::ShortFrame, PacketFault::NoiseBurst, PacketFault::DroppedByte}) {
        g.QueueFault(f);
        QCOMPARE(g.Next(buf).Fault, f);
        QCOMPARE(g.Next(buf).Fault, PacketFault::None);
    }
    QCOMPARE(g.Faults().Total(), 3);
}

void TestPacketGenerator::streamFramesInAnyChunks_data()
{
    QTest::addColumn<unsigned>("kinds");
    QTest::addColumn<double>("rate");
    QTest::addColumn<int>("maxChunk");
    QTest::newRow("clean, byte by byte") << 0u << 0.0 << 1;
    QTest::newRow("clean, chunks up to 300") << 0u << 0.0 << 300;
    QTest::newRow("noise bursts, chunks up to 40") << unsigned(PacketFault::NoiseBurst) << 0.1 << 40;
    QTest::newRow("all faults, chunks up to 100") << AllPacketFaults << 0.02 << 100;
    QTest::newRow("all faults, byte by byte") << AllPacketFaults << 0.02 << 1;
}

void TestPacketGenerator::streamFramesInAnyChunks()
{
    // Through the real framer, cut at random: clean packets arrive whole and in
    // order; a burst of noise is one discard and costs no packet; any other
    // damage costs at most the damaged packet and the next, and shows up as a
    // discard or a short packet.
    QFETCH(unsigned, kinds);
    QFETCH(double, rate);
    QFETCH(int, maxChunk);
    constexpr int N = 4000;
    PacketGenerator g(17);
    g.SetFaults(kinds, rate);
    const QByteArray bytes = stream(g, N);

    TComDataPacket framer;
    framer.SetCaseInsensitive(true);
    QList<QByteArray> packets;
    int discards = 0;
    framer.OnPacket = [&](QByteArrayView p, qint64) { packets.append(p.toByteArray()); };
    framer.OnDiscard = [&](QByteArrayView) { ++discards; };
    // Seeded by the chunk size, so a row is cut in the same places on each run.
    QRandomGenerator chunks{quint32(maxChunk)};
    for (qsizetype at = 0; at < bytes.size();) {
        // bounded() stops short of its argument, so this gives 1 to maxChunk bytes, and the last
        // chunk is cut to what is left.
        const qsizetype n = std::min<qsizetype>(1 + chunks.bounded(maxChunk), bytes.size() - at);
        framer.RxBuf(bytes.constData() + at, n, 0);
        at += n;
    }

    int next = 0, clean = 0, garbled = 0, shortPackets = 0;
    for (const QByteArray &p : packets) {
        if (p.size() != PacketSize) {
            ++shortPackets;
            continue;
        }
        // Looks for the packet among the next three numbers, because one fault may cost the
        // damaged packet and the one after it. If 10 and 11 are lost, 12 is still found and the
        // search goes on from 13. A packet that fits none counts as garbled and leaves `next`
        // where it was.
        int n = next;
        while (n < next + 3 && n < N && p != cleanPacket(g, quint64(n)))
            ++n;
        if (n < next + 3 && n < N) {
            ++clean;
            next = n + 1;
        } else {
            ++garbled;
        }
    }
    const PacketFaultCounts &f = g.Faults();
    const qint64 damaged = f.DroppedBytes + f.ShortFrames;
    if (f.Total() == 0) {
        QCOMPARE(clean, N);
        QCOMPARE(packets.size(), N);
        QCOMPARE(discards, 0);
        return;
    }
    // Makes sure that the limits below are tested on real damage. About 400 faults are expected in
    // the noise row and 80 in the rows with all kinds.
    QVERIFY(f.Total() > 10);
    QVERIFY2(clean >= N - 2 * damaged, qPrintable(QStringLiteral("%1 of %2").arg(clean).arg(N)));
    QVERIFY(garbled <= damaged);
    // With noise alone the result is exact. Once bytes are lost, faults can no longer be matched
    // one to one with discards and short packets, so only their sum is held between two limits.
    if (damaged == 0) {
        QCOMPARE(clean, N);
        QCOMPARE(discards, f.NoiseBursts);
        QCOMPARE(shortPackets, 0);
    } else {
        QVERIFY(discards + shortPackets >= damaged / 2 + f.NoiseBursts / 2);
        QVERIFY(discards + shortPackets <= 2 * f.Total());
    }
}

void TestPacketGenerator::toneIsAddedAgainstThePacedRate_data()
{
    QTest::addColumn<QString>("tone");
    QTest::addColumn<int>("channel");
    // Found by correlation, so it does not depend on the phase. The channel column is an index
    // from 0, while the text counts from 1: "@3" is index 2.
    QTest::addColumn<double>("volts"); // the amplitude found there
    QTest::newRow("every channel, channel 2") << "50" << 1 << 0.1;
    QTest::newRow("every channel, channel 7") << "50" << 6 << 0.1;
    QTest::newRow("on channel 3") << "60:0.25@3" << 2 << 0.25;
    QTest::newRow("not on channel 2") << "60:0.25@3" << 1 << 0.0;
}

void TestPacketGenerator::toneIsAddedAgainstThePacedRate()
{
    QFETCH(QString, tone);
    QFETCH(int, channel);
    QFETCH(double, volts);
    const double rate = 115200.0 / 280; // 411.43 packets/s
    const AddedTone t = *AddedTone::Parse(tone);
    // With equal seeds the waveforms and the noise are the same in both, so the difference leaves
    // just the tone and the small shifts off boundary bytes.
    PacketGenerator plain(3), toned(3);
    toned.AddTone(t, rate);
    // The difference, correlated with the tone over ten seconds of packets.
    const int n = 4114;
    double s = 0, c = 0;
    for (int i = 0; i < n; ++i) {
        const double d = scaled(toned.Sample(channel, quint64(i)) - plain.Sample(channel, quint64(i)));
        const double w = 2 * M_PI * t.hz * i / rate;
        s += d * std::sin(w);
        c += d * std::cos(w);
    }
    // For a tone of amplitude A the two sums together have the length A * n / 2, whatever its
    // phase, so 2 / n brings back the volts.
    QVERIFY2(std::fabs(2 * std::hypot(s, c) / n - volts) < 0.002, qPrintable(QString::number(2 * std::hypot(s, c) / n)));
    // Held inside the 24-bit range where it leaves the channel's band.
    PacketGenerator loud(3);
    // Channel 0 is centred near 2.2 V, so 2.5 V more would go far beyond the 2.517 V that 24 bits
    // can hold.
    loud.AddTone(*AddedTone::Parse("7:2.5@1"), rate);
    for (quint64 i = 0; i < 1000; ++i)
        QVERIFY(loud.Sample(0, i) <= 8388607 && loud.Sample(0, i) >= -8388608);
}

void TestPacketGenerator::toneTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("hz");
    QTest::addColumn<double>("volts");
    QTest::addColumn<int>("channel");
    // Without a voltage the tone gets 0.1 V, and without a channel it gets -1, which stands for
    // all channels.
    QTest::newRow("hz alone") << "50" << true << 50.0 << 0.1 << -1;
    QTest::newRow("volts") << "12.5:0.3" << true << 12.5 << 0.3 << -1;
    QTest::newRow("channel") << "60@8" << true << 60.0 << 0.1 << 7;
    QTest::newRow("all") << "50:1@1" << true << 50.0 << 1.0 << 0;
    // Channels are written from 1 to 8, so 0 and 9 are just outside. In refused rows the last
    // three columns are fillers that are not compared.
    QTest::newRow("channel 0") << "50@0" << false << 0.0 << 0.0 << 0;
    QTest::newRow("channel 9") << "50@9" << false << 0.0 << 0.0 << 0;
    QTest::newRow("no hz") << ":0.1" << false << 0.0 << 0.0 << 0;
    QTest::newRow("zero hz") << "0" << false << 0.0 << 0.0 << 0;
    QTest::newRow("words") << "fifty" << false << 0.0 << 0.0 << 0;
    QTest::newRow("too loud") << "50:3" << false << 0.0 << 0.0 << 0;
    QTest::newRow("no volts") << "50:" << false << 0.0 << 0.0 << 0;
    QTest::newRow("infinite") << "inf" << false << 0.0 << 0.0 << 0;
}

void TestPacketGenerator::toneTexts()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    const std::optional<AddedTone> t = AddedTone::Parse(text);
    QCOMPARE(t.has_value(), ok);
    // A refused text gives an empty optional, which must not be dereferenced by the comparisons
    // below.
    if (!ok)
        return;
    QTEST(t->hz, "hz");
    QTEST(t->volts, "volts");
    QTEST(t->channel, "channel");
}

QTEST_GUILESS_MAIN(TestPacketGenerator)
#include "tst_packetgenerator.moc"
