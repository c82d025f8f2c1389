// A recording with units, end to end: the recorder writes each channel's
// unit in the header and its values scaled; the review reader gives the
// channels their units and the history the original volts, bit for bit;
// varnel-sim's replay gives the original packets, byte for byte. The same
// file without units is as it always was.
#include "CsvRecording.h"
#include "PacketGenerator.h"
#include "Recorder.h"
#include "ReplaySource.h"
#include "SampleScale.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <bit>
#include <random>

namespace {

// The two lists run in parallel: index i is the same packet in both, once as the raw integers and
// once as what ScaleSample makes of them. The replay is checked against the first, the review
// reader against the second.
struct Run {
    std::vector<std::array<qint32, 8>> samples;
    std::vector<DecodedPacket> packets;
};

// Samples from the whole 24-bit range, its ends included.
Run makeRun(int n)
{
    Run run;
    // The seed is fixed, so a failing run can be repeated with the same samples.
    std::mt19937 rng(7);
    std::uniform_int_distribution<qint32> any(-8388608, 8388607);
    for (int i = 0; i < n; ++i) {
        std::array<qint32, 8> s;
        // Packet 0 holds 8388607 in the even k and -8388608 in the odd ones, packet 1 runs from -4
        // to 3 and so crosses zero, and later packets are random.
        for (int k = 0; k < 8; ++k)
            s[size_t(k)] = i == 0 ? (k % 2 ? -8388608 : 8388607) : i == 1 ? k - 4 : any(rng);
        DecodedPacket p;
        p.number = quint64(i);
        p.timeNs = 1'000'000'000 + qint64(i) * 2'433'090;
        for (int k = 0; k < 8; ++k)
            p.values[size_t(k)] = ScaleSample(s[size_t(k)]);
        run.samples.push_back(s);
        run.packets.push_back(p);
    }
    return run;
}

// Reads the file back only after Stop, when the recorder has finished with it. A file that cannot
// be opened gives an empty array, which the callers' checks on the header or on emptiness turn
// into a failure.
QByteArray record(const QString &fileName, const Run &run, const QStringList &titles, const QList<ChannelUnit> &units)
{
    Recorder recorder;
    Recorder::Options o;
    o.fileName = fileName;
    o.titles = titles;
    o.units = units;
    recorder.Start(o);
    for (const DecodedPacket &p : run.packets)
        recorder.AddPacket(p);
    recorder.Stop();
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Some titles contain the header's own punctuation: parentheses as around a unit, and the
// semicolon and equals sign that separate gain and offset.
const QStringList Titles{"Force", "Load (left)", "T", "Channel 4", "a;b=c", "Channel 6", "Acc", "Channel 8"};

} // namespace

class TestUnitRoundTrip : public QObject {
    Q_OBJECT
private slots:
    void writtenReadBackAndReplayed();
    void voltsAloneAsBefore();
};

void TestUnitRoundTrip::writtenReadBackAndReplayed()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const Run run = makeRun(3000);
    // Entries 3, 5 and 7 keep the default unit, so channels with and without a unit stand side by
    // side in one header.
    QList<ChannelUnit> units(8);
    units[0] = {"N", 10, 0};
    units[1] = {"kg", 1, 0};
    units[2] = {"°C", 100, -273.15};
    units[4] = {"m/s²", -3.7e-3, 12.5};
    // One third has no finite decimal form, which puts the header's text for a gain to the test.
    units[6] = {"g", 1.0 / 3, 1e-9};
    const QString name = dir.filePath("units.csv");
    const QByteArray text = record(name, run, Titles, units);
    // Gain and offset are left out when they are 1 and 0, as for kg; a gain of 10 brings both,
    // even with offset 0.
    QVERIFY(text.startsWith("time_s,packet,Force (N; gain=10; offset=0),Load (left) (kg),"
                            "T (°C; gain=100; offset=-273.15),Channel 4,"));

    const std::optional<CsvRecording> r = CsvRecordingReader::Read(text);
    QVERIFY(r);
    QCOMPARE(r->channels->Count(), 8);
    for (int k = 0; k < 8; ++k) {
        const PlotChannel &c = r->channels->Channel(k);
        QCOMPARE(c.Title(), Titles[k]);
        QCOMPARE(c.Unit(), units[k]);
        QCOMPARE(c.Count(), qsizetype(run.packets.size()));
        for (qsizetype i = 0; i < c.Count(); ++i) {
            const PlotPoint p = c.Point(i);
            QCOMPARE(p.x, double(i));
            // The bits are compared because == takes -0.0 for 0.0 and QCOMPARE forgives small
            // differences between doubles. Packet 1 has a zero sample at k = 4.
            if (std::bit_cast<quint64>(p.y) != std::bit_cast<quint64>(double(run.packets[size_t(i)].values[size_t(k)])))
                QFAIL(qPrintable(QStringLiteral("channel %1 point %2: %3 is not the volts %4")
                                     .arg(k + 1)
                                     .arg(i)
                                     .arg(p.y, 0, 'g', 17)
                                     .arg(run.packets[size_t(i)].values[size_t(k)], 0, 'g', 9)));
        }
    }

    ReplaySource replay(name);
    QVERIFY(replay.IsCsv());
    char piece[StreamSource::MaxPieceBytes];
    // The expected bytes come from the raw samples and not from the file, so the replay has to
    // undo the units and land on the same integers. Each piece must be exactly one packet.
    for (std::size_t i = 0; i < run.samples.size(); ++i) {
        char expected[PacketGenerator::PacketBytes];
        PacketGenerator::EncodeCountedPacket(quint64(i), run.samples[i].data(), expected);
        const int n = replay.NextPiece(piece);
        QCOMPARE(n, PacketGenerator::PacketBytes);
        QCOMPARE(QByteArray(piece, n), QByteArray(expected, n));
    }
    // A length of 0 marks the end; the empty error text tells it from a replay that broke off.
    QCOMPARE(replay.NextPiece(piece), 0);
    QVERIFY(replay.Error().isEmpty());
}

void TestUnitRoundTrip::voltsAloneAsBefore()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const Run run = makeRun(50);
    const QStringList titles{"Channel 1", "Channel 2", "Channel 3", "Channel 4",
                             "Channel 5", "Channel 6", "Channel 7", "Channel 8"};
    // Eight default units and an empty list of units must give the same file.
    const QByteArray withVolts = record(dir.filePath("a.csv"), run, titles, QList<ChannelUnit>(8));
    const QByteArray without = record(dir.filePath("b.csv"), run, titles, {});
    // Two failed recordings would both be empty and compare equal, so this check has to stand
    // beside the comparison.
    QVERIFY(!without.isEmpty());
    QCOMPARE(withVolts, without);
    QVERIFY(without.startsWith("time_s,packet,Channel 1,Channel 2,"));
    // A title that would read as a unit says its volts and reads back whole.
    QStringList odd = titles;
    odd[0] = "Load (left)";
    const std::optional<CsvRecording> r = CsvRecordingReader::Read(record(dir.filePath("c.csv"), run, odd, {}));
    QVERIFY(r);
    QCOMPARE(r->channels->Channel(0).Title(), QStringLiteral("Load (left)"));
    QVERIFY(r->channels->Channel(0).Unit().IsVolts());
}

QTEST_GUILESS_MAIN(TestUnitRoundTrip)
#include "tst_unitroundtrip.moc"
