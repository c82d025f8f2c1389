// The CSV recording's lines: header quoting, the time field, and values that
// read back to the same float bit for bit whatever the regional settings.
#include "CommaLocale.h"
#include "CsvRecordLine.h"
#include "BoardPacket.h"
#include "SampleScale.h"

#include <QTemporaryDir>
#include <QTest>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

// WriteCsvLine returns the position after its last character, so the length comes from the
// difference and no closing NUL is needed. The buffer must hold MaxCsvLineSize characters.
QByteArray line(qint64 us, quint64 number, const std::array<float, 8> &values)
{
    char text[MaxCsvLineSize];
    return QByteArray(text, WriteCsvLine(text, us, number, values.data()) - text);
}

// Every value's text reads back to the same bits.
void checkRoundTrip(const std::array<float, 8> &values)
{
    // Without the line feed there are ten fields: time, packet number and eight values, which is
    // why value k is field k + 2.
    const QList<QByteArray> fields = line(0, 0, values).chopped(1).split(',');
    QCOMPARE(fields.size(), 10);
    for (int k = 0; k < 8; ++k) {
        float back = 0;
        const QByteArray &f = fields[k + 2];
        // from_chars ignores the locale, and ptr must reach the field's end, so a value with
        // anything left behind it fails.
        const auto [ptr, ec] = std::from_chars(f.constData(), f.constData() + f.size(), back);
        QVERIFY2(ec == std::errc() && ptr == f.constData() + f.size(), f.constData());
        // Bits are compared because QCOMPARE on floats allows a small difference, and because -0
        // and 0 compare equal as numbers.
        QCOMPARE(std::bit_cast<quint32>(back), std::bit_cast<quint32>(values[k]));
    }
}

} // namespace

class TestCsvRecordLine : public QObject {
    Q_OBJECT
private slots:
    void header_data();
    void header();
    void timeAndNumber_data();
    void timeAndNumber();
    void everySampleReadsBackBitForBit();
    void shortestText_data();
    void shortestText();
    void commaLocaleStillWritesPoints();
};

void TestCsvRecordLine::header_data()
{
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("plain") << QStringList{"Channel1", "Channel2"}
                           << QByteArray("time_s,packet,Channel1,Channel2\n");
    QTest::newRow("comma quoted") << QStringList{"a,b", "c"} << QByteArray("time_s,packet,\"a,b\",c\n");
    // Each quote inside is doubled and the field is wrapped in quotes, so the text ends in three:
    // two for the inner quote and one that closes the field.
    QTest::newRow("quote doubled") << QStringList{"say \"hi\""}
                                   << QByteArray("time_s,packet,\"say \"\"hi\"\"\"\n");
    // The line feed stays as it is inside the quotes, so this header covers two lines of the file.
    QTest::newRow("line break quoted") << QStringList{"two\nlines"}
                                       << QByteArray("time_s,packet,\"two\nlines\"\n");
    QTest::newRow("utf-8, space kept") << QStringList{QStringLiteral("通道 1")}
                                       << QByteArray("time_s,packet,") + QStringLiteral("通道 1").toUtf8() + "\n";
    QTest::newRow("empty title") << QStringList{""} << QByteArray("time_s,packet,\n");
}

void TestCsvRecordLine::header()
{
    QFETCH(QStringList, titles);
    QFETCH(QByteArray, expected);
    QCOMPARE(CsvHeader(titles), expected);
}

void TestCsvRecordLine::timeAndNumber_data()
{
    QTest::addColumn<qint64>("us");
    QTest::addColumn<quint64>("number");
    QTest::addColumn<QByteArray>("start");
    QTest::newRow("zero") << qint64(0) << quint64(0) << QByteArray("0.000000,0,");
    QTest::newRow("one microsecond") << qint64(1) << quint64(1) << QByteArray("0.000001,1,");
    QTest::newRow("just below a second") << qint64(999'999) << quint64(9) << QByteArray("0.999999,9,");
    QTest::newRow("a second") << qint64(1'000'000) << quint64(10) << QByteArray("1.000000,10,");
    // 3'723'000'050 us is 3723 s and 50 us, and the fraction is padded to six digits. The packet
    // number is too large for a signed 32-bit integer.
    QTest::newRow("hours") << qint64(3'723'000'050) << quint64(4'000'000'000u)
                           << QByteArray("3723.000050,4000000000,");
    // A time before the start is written as zero, so the field has no minus sign.
    QTest::newRow("before the start clamps") << qint64(-5) << quint64(0) << QByteArray("0.000000,0,");
    QTest::newRow("largest number") << qint64(0) << std::numeric_limits<quint64>::max()
                                    << QByteArray("0.000000,18446744073709551615,");
}

void TestCsvRecordLine::timeAndNumber()
{
    QFETCH(qint64, us);
    QFETCH(quint64, number);
    QFETCH(QByteArray, start);
    const QByteArray l = line(us, number, {});
    QCOMPARE(l, start + "0,0,0,0,0,0,0,0\n");
}

void TestCsvRecordLine::everySampleReadsBackBitForBit()
{
    // Every value a packet can carry: all 2^24 samples, eight to a line.
    std::array<float, 8> values{};
    // The last turn starts at 8'388'600 and its eighth value is 8'388'607, so the 2'097'152 lines
    // cover the range with no gap or repeat.
    for (qint32 s = -8'388'608; s <= 8'388'607; s += 8) {
        for (int k = 0; k < 8; ++k)
            values[k] = ScaleSample(s + k);
        checkRoundTrip(values);
        // A failed check returns from checkRoundTrip only; without this test the loop would go on
        // through the remaining lines.
        if (QTest::currentTestFailed())
            return;
    }
}

void TestCsvRecordLine::shortestText_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("one step") << ScaleSample(1) << QByteArray("3e-07");
    QTest::newRow("minus one step") << ScaleSample(-1) << QByteArray("-3e-07");
    // Seven digits are enough to name this float, while the most negative sample needs eight.
    QTest::newRow("full scale") << ScaleSample(8'388'607) << QByteArray("2.516582");
    QTest::newRow("most negative") << ScaleSample(-8'388'608) << QByteArray("-2.5165825");
    // The sign of a negative zero is kept, since dropping it would change the bits read back.
    QTest::newRow("negative zero") << -0.0f << QByteArray("-0");
    // The value is about 1.4e-45, but one digit already reads back to it.
    QTest::newRow("smallest subnormal") << std::numeric_limits<float>::denorm_min() << QByteArray("1e-45");
    QTest::newRow("largest float") << std::numeric_limits<float>::max() << QByteArray("3.4028235e+38");
}

void TestCsvRecordLine::shortestText()
{
    QFETCH(float, value);
    QFETCH(QByteArray, text);
    std::array<float, 8> values{};
    // All eight channels get the value, so the round trip checks it in every column, while the
    // text is compared in the first.
    values.fill(value);
    const QList<QByteArray> fields = line(0, 0, values).chopped(1).split(',');
    QCOMPARE(fields[2], text);
    checkRoundTrip(values);
}

void TestCsvRecordLine::commaLocaleStillWritesPoints()
{
    QTemporaryDir dir;
    if (!UseCommaLocale(dir.path()))
        QSKIP("no German locale can be made here");
    // 1'500'000 us and the fractions would show a decimal comma at once, and in a CSV line such a
    // comma would also split a field in two.
    const QByteArray l = line(1'500'000, 3, {0.5f, -1.25f, ScaleSample(12345), 0, 0, 0, 0, 0});
    // The locale belongs to the whole process, so it is put back before the comparison: a failing
    // QCOMPARE returns from the function and would skip anything after it.
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(QLocale::c());
    QCOMPARE(l, QByteArray("1.500000,3,0.5,-1.25,0.0037035,0,0,0,0,0\n"));
}

QTEST_APPLESS_MAIN(TestCsvRecordLine)
#include "tst_csvrecordline.moc"
