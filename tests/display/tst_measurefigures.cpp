/*
 * Checks the numbers shown beside the chart: the packet rate computed from arrival times, voltages
 * formatted with a fitting unit, and the statistics table as text. Times and values are passed in
 * as plain numbers, so no clock, link or window takes part and the results are the same on each
 * run.
 */
#include "PacketRate.h"
#include "StatisticsTable.h"
#include "UnitFormat.h"

#include <QTest>

class TestMeasureFigures : public QObject {
    Q_OBJECT
private slots:
    void packetRate_data();
    void packetRate();
    void voltFormat_data();
    void voltFormat();
    void readable_data();
    void readable();
    void tableText();
};

void TestMeasureFigures::readable_data()
{
    QTest::addColumn<double>("volts");
    QTest::addColumn<QString>("text");
    QTest::newRow("volts") << 2.5 << "2.5 V";
    // At four significant digits 999.96 mV would become 1000 mV. The unit has to follow the
    // rounded figure, which gives 1 V.
    QTest::newRow("rounds up into the larger unit") << 0.99996 << "1 V";
    QTest::newRow("millivolts") << 0.1201 << "120.1 mV";
    QTest::newRow("nanovolts") << 9.024e-9 << "9.024 nV";
    // Picovolts are the smallest unit used, so smaller values become fractions of one.
    QTest::newRow("below picovolts") << -3e-14 << "-0.03 pV";
    QTest::newRow("zero") << 0.0 << "0 V";
    QTest::newRow("not a number") << qQNaN() << "none";
}

void TestMeasureFigures::readable()
{
    QFETCH(double, volts);
    QFETCH(QString, text);
    QCOMPARE(UnitFormat::Readable(volts, QStringLiteral("V")), text);
}

void TestMeasureFigures::packetRate_data()
{
    // Packets arrive in reads of `perRead` every `gapNs`; the rate is asked at `askNs`
    // after the last read.
    QTest::addColumn<int>("reads");
    QTest::addColumn<int>("perRead");
    QTest::addColumn<qint64>("gapNs");
    QTest::addColumn<qint64>("askNs");
    QTest::addColumn<double>("want");
    QTest::addColumn<qint64>("window");
    QTest::newRow("921600 bit/s, reads of 33 every 10 ms")
        << 300 << 33 << qint64(10'028'000) << qint64(0) << 33 / 10.028e-3 << PacketRate::WindowNs;
    // Asking 1 ms after the last read still gives 500: the wait since that read does not dilute
    // the rate.
    QTest::newRow("one packet a read, 2 ms") << 2000 << 1 << qint64(2'000'000) << qint64(1'000'000) << 500.0 << PacketRate::WindowNs;
    // With 2 s between reads the window holds only the last one, so there is no gap to measure and
    // its 4 packets are the answer.
    QTest::newRow("one read in the second") << 3 << 4 << qint64(2'000'000'000) << qint64(0) << 4.0 << PacketRate::WindowNs;
    QTest::newRow("stream stopped") << 100 << 3 << qint64(5'000'000) << qint64(1'000'000'001) << 0.0 << PacketRate::WindowNs;
    QTest::newRow("bursts, a long window") << 2000 << 40 << qint64(100'000'000) << qint64(0) << 400.0
                                           << PacketRate::LongestWindowNs;
}

void TestMeasureFigures::packetRate()
{
    QFETCH(int, reads);
    QFETCH(int, perRead);
    QFETCH(qint64, gapNs);
    QFETCH(qint64, askNs);
    QFETCH(double, want);
    PacketRate rate;
    // Without any packets the rate is 0, not a division by zero.
    QCOMPARE(rate.PerSecond(0), 0.0);
    const qint64 start = 5'000'000'123;
    qint64 t = start;
    // All packets of one read carry the same time. After the loop t stands one gap past the last
    // read, hence the subtraction of gapNs below.
    for (int r = 0; r < reads; ++r, t += gapNs)
        for (int p = 0; p < perRead; ++p)
            rate.Add(t);
    QFETCH(qint64, window);
    const double got = rate.PerSecond(t - gapNs + askNs, window);
    // The relative part allows for rounding at high rates; the small absolute part keeps the
    // comparison usable when the wanted rate is 0.
    QVERIFY2(std::abs(got - want) <= 1e-9 * want + 1e-12, qPrintable(QString::number(got)));
}

void TestMeasureFigures::voltFormat_data()
{
    QTest::addColumn<double>("largest");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("text");
    QTest::newRow("volts, 0.1 µV digits") << 2.5 << 2.4999997 << "V" << "2.4999997";
    // The unit goes by magnitude, so a column whose largest value is -1 V is still shown in volts.
    QTest::newRow("negative volts") << -1.0 << -0.5 << "V" << "-0.5000000";
    // Seven decimals in volts, four in millivolts and one in microvolts all stand for the same 0.1
    // µV step.
    QTest::newRow("millivolts") << 0.25 << 0.0123456 << "mV" << "12.3456";
    QTest::newRow("microvolts") << 9e-4 << 3e-7 << "µV" << "0.3";
    QTest::newRow("all zero") << 0.0 << 0.0 << "µV" << "0.0";
    QTest::newRow("not a number") << 1.0 << qQNaN() << "V" << "";
}

void TestMeasureFigures::voltFormat()
{
    QFETCH(double, largest);
    QFETCH(double, value);
    QFETCH(QString, unit);
    QFETCH(QString, text);
    const UnitFormat f = UnitFormat::ForColumn(largest, ChannelUnit{});
    QCOMPARE(f.unit, unit);
    QCOMPARE(f.Text(value), text);
}

void TestMeasureFigures::tableText()
{
    PointStats a;
    // Merging two single points 0.6 µV apart puts each 0.3 µV from the mean. The deviation divides
    // by the count, giving 0.3; dividing by the count less one would print 0.4.
    a.Add(PointStats{1, 2.5, 0, 2.5, 2.5, 2.5, 0, 0});
    a.Add(PointStats{1, 2.5000006, 0, 2.5000006, 2.5000006, 2.5000006, 1, 1});
    StatisticsTable t;
    t.SetRows({{QStringLiteral("Channel 1"), a, ChannelUnit{}}, {QStringLiteral("Channel 2"), PointStats{}, ChannelUnit{}}});
    QCOMPARE(t.RowCount(), 2);
    QCOMPARE(t.Header(StatisticsTable::StdDev), QStringLiteral("Std dev (µV)"));
    QCOMPARE(t.Header(StatisticsTable::Mean), QStringLiteral("Mean (V)"));
    // Each column picks its own unit, so microvolts stand beside volts. A channel without points
    // keeps its tabs and leaves the cells blank, so pasted columns stay aligned.
    QCOMPARE(t.Text(),
             QStringLiteral("Channel\tPoints\tLast (V)\tMean (V)\tMin (V)\tMax (V)\tPeak-to-peak (µV)\t"
                            "Std dev (µV)\tRMS (V)\n"
                            "Channel 1\t2\t2.5000006\t2.5000003\t2.5000000\t2.5000006\t0.6\t0.3\t2.5000003\n"
                            "Channel 2\t0\t\t\t\t\t\t\t\n"));
}

// No application object is created, so nothing tested here may need an event loop or a widget.
QTEST_APPLESS_MAIN(TestMeasureFigures)
#include "tst_measurefigures.moc"
