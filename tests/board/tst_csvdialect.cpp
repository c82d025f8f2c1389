// The CSV recording's lines: header quoting, the time field, values that
// read back to the same float bit for bit whatever the regional settings, and
// the strict reader that takes back what the writer wrote and nothing else.
#include "../record/CommaLocale.h"
#include "CsvDialect.h"
#include "CsvChannelField.h"
#include "BoardPacket.h"
#include "SampleScale.h"

#include <QTemporaryDir>
#include <QTest>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

// WriteCsvLine returns the end of what it wrote, so the length is that pointer minus the start of
// the buffer, and no terminating zero is needed.
QByteArray line(qint64 us, quint64 number, const std::array<float, 8> &values)
{
    char text[MaxCsvLineSize];
    return QByteArray(text, WriteCsvLine(text, us, number, values.data()) - text);
}

// Every value's text reads back to the same bits.
void checkRoundTrip(const std::array<float, 8> &values)
{
    // chopped(1) takes off the newline. The ten fields are the time, the number and the eight
    // values, which is why value k is found at k + 2.
    const QList<QByteArray> fields = line(0, 0, values).chopped(1).split(',');
    QCOMPARE(fields.size(), 10);
    for (int k = 0; k < 8; ++k) {
        float back = 0;
        const QByteArray &f = fields[k + 2];
        // from_chars ignores the locale. The check on ptr makes sure that the whole field was read
        // and not just a valid beginning, as 1.5 would be in 1.5x.
        const auto [ptr, ec] = std::from_chars(f.constData(), f.constData() + f.size(), back);
        QVERIFY2(ec == std::errc() && ptr == f.constData() + f.size(), f.constData());
        // Bits are compared because 0 and -0 are equal as floats and QCOMPARE on floats accepts
        // small differences.
        QCOMPARE(std::bit_cast<quint32>(back), std::bit_cast<quint32>(values[k]));
    }
}

} // namespace

Q_DECLARE_METATYPE(ChannelUnit)

class TestCsvDialect : public QObject {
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
    void roundTrip_data();
    void roundTrip();
    void strictReaderRefuses_data();
    void strictReaderRefuses();
    void channelField_data();
    void channelField();
    void scaledLineReadsBackAsDoubles();
};

void TestCsvDialect::header_data()
{
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("plain") << QStringList{"Channel1", "Channel2"}
                           << QByteArray("time_s,packet,Channel1,Channel2\n");
    // A comma, a quote or a line break in a title puts quotes around it. A quote inside is doubled
    // as well, so the two around hi in the next row become four.
    QTest::newRow("comma quoted") << QStringList{"a,b", "c"} << QByteArray("time_s,packet,\"a,b\",c\n");
    QTest::newRow("quote doubled") << QStringList{"say \"hi\""}
                                   << QByteArray("time_s,packet,\"say \"\"hi\"\"\"\n");
    QTest::newRow("line break quoted") << QStringList{"two\nlines"}
                                       << QByteArray("time_s,packet,\"two\nlines\"\n");
    QTest::newRow("utf-8, space kept") << QStringList{QStringLiteral("通道 1")}
                                       << QByteArray("time_s,packet,") + QStringLiteral("通道 1").toUtf8() + "\n";
    // An empty title is written as nothing at all, which leaves the line ending in a comma.
    QTest::newRow("empty title") << QStringList{""} << QByteArray("time_s,packet,\n");
}

void TestCsvDialect::header()
{
    QFETCH(QStringList, titles);
    QFETCH(QByteArray, expected);
    QCOMPARE(CsvHeader(titles), expected);
}

void TestCsvDialect::timeAndNumber_data()
{
    QTest::addColumn<qint64>("us");
    QTest::addColumn<quint64>("number");
    QTest::addColumn<QByteArray>("start");
    QTest::newRow("zero") << qint64(0) << quint64(0) << QByteArray("0.000000,0,");
    QTest::newRow("one microsecond") << qint64(1) << quint64(1) << QByteArray("0.000001,1,");
    QTest::newRow("just below a second") << qint64(999'999) << quint64(9) << QByteArray("0.999999,9,");
    QTest::newRow("a second") << qint64(1'000'000) << quint64(10) << QByteArray("1.000000,10,");
    // 3,723,000,050 microseconds are 3723 whole seconds and 50 over, and the 50 is padded to six
    // digits. The packet number lies past the signed 32-bit range.
    QTest::newRow("hours") << qint64(3'723'000'050) << quint64(4'000'000'000u)
                           << QByteArray("3723.000050,4000000000,");
    // A negative time is written as zero, so no minus sign reaches the time field.
    QTest::newRow("before the start clamps") << qint64(-5) << quint64(0) << QByteArray("0.000000,0,");
    // 2^64 - 1 has twenty digits, the longest number field there can be.
    QTest::newRow("largest number") << qint64(0) << std::numeric_limits<quint64>::max()
                                    << QByteArray("0.000000,18446744073709551615,");
}

void TestCsvDialect::timeAndNumber()
{
    QFETCH(qint64, us);
    QFETCH(quint64, number);
    QFETCH(QByteArray, start);
    // The empty braces make eight zeros, and a zero is written as a bare 0 without a decimal
    // point.
    const QByteArray l = line(us, number, {});
    QCOMPARE(l, start + "0,0,0,0,0,0,0,0\n");
}

void TestCsvDialect::everySampleReadsBackBitForBit()
{
    // Every value a packet can carry: all 2^24 samples, eight to a line.
    std::array<float, 8> values{};
    // The last pass starts at 8,388,600 and reaches 8,388,607 with k = 7, so 2,097,152 lines cover
    // the range without a gap or an overlap.
    for (qint32 s = -8'388'608; s <= 8'388'607; s += 8) {
        for (int k = 0; k < 8; ++k)
            values[k] = ScaleSample(s + k);
        checkRoundTrip(values);
        // A failed check inside checkRoundTrip returns from that function and not from this one.
        // Without this test the loop would run on through the remaining lines after a failure.
        if (QTest::currentTestFailed())
            return;
    }
}

void TestCsvDialect::shortestText_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<QByteArray>("text");
    // The float itself is about 3.000000106e-07, but one digit is enough to find it again, and the
    // writer uses no more digits than that takes.
    QTest::newRow("one step") << ScaleSample(1) << QByteArray("3e-07");
    QTest::newRow("minus one step") << ScaleSample(-1) << QByteArray("-3e-07");
    QTest::newRow("full scale") << ScaleSample(8'388'607) << QByteArray("2.516582");
    // The eighth digit is needed: -2.516582 would read back as a neighbouring float. The positive
    // end in the row above gets by with seven.
    QTest::newRow("most negative") << ScaleSample(-8'388'608) << QByteArray("-2.5165825");
    QTest::newRow("negative zero") << -0.0f << QByteArray("-0");
    // The value is about 1.4e-45. One digit picks it out because its neighbours are 0 and a float
    // twice as large.
    QTest::newRow("smallest subnormal") << std::numeric_limits<float>::denorm_min() << QByteArray("1e-45");
    QTest::newRow("largest float") << std::numeric_limits<float>::max() << QByteArray("3.4028235e+38");
}

void TestCsvDialect::shortestText()
{
    QFETCH(float, value);
    QFETCH(QByteArray, text);
    std::array<float, 8> values{};
    values.fill(value);
    const QList<QByteArray> fields = line(0, 0, values).chopped(1).split(',');
    QCOMPARE(fields[2], text);
    checkRoundTrip(values);
}

void TestCsvDialect::commaLocaleStillWritesPoints()
{
    QTemporaryDir dir;
    if (!UseCommaLocale(dir.path()))
        QSKIP("no German locale can be made here");
    // The line is made while the comma locale is in force. Both the C library's locale and Qt's
    // are set back before the comparison, because a failing QCOMPARE returns at once and would
    // leave the commas to the tests that follow.
    const QByteArray l = line(1'500'000, 3, {0.5f, -1.25f, ScaleSample(12345), 0, 0, 0, 0, 0});
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(QLocale::c());
    QCOMPARE(l, QByteArray("1.500000,3,0.5,-1.25,0.0037035,0,0,0,0,0\n"));
}

using Values = std::array<float, 8>;
// The alias is needed because the comma in std::array<float, 8> would split the macro's argument
// in two.
Q_DECLARE_METATYPE(Values)

// What the writer writes, the strict reader reads back: the titles, the
// time to the microsecond, the number, and every value bit for bit.
void TestCsvDialect::roundTrip_data()
{
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<qint64>("us");
    QTest::addColumn<quint64>("number");
    QTest::addColumn<Values>("values");
    const float max = std::numeric_limits<float>::max();
    // The smallest subnormal float, while normal is the smallest float with full precision; normal
    // / 2 and normal / 4 fall between the two and are subnormal again.
    const float least = std::numeric_limits<float>::denorm_min();
    const float normal = std::numeric_limits<float>::min();
    const QStringList plain{"Channel 1", "Channel 2", "Channel 3", "Channel 4",
                            "Channel 5", "Channel 6", "Channel 7", "Channel 8"};
    QTest::newRow("zeros") << plain << qint64(0) << quint64(0) << Values{};
    QTest::newRow("minus zero") << plain << qint64(1) << quint64(1)
                                << Values{-0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f};
    QTest::newRow("subnormals") << plain << qint64(2) << quint64(2)
                                << Values{least, -least, least * 3, normal / 2, -normal / 4, 1e-40f, -1e-45f, normal};
    QTest::newRow("extremes") << plain << qint64(3'723'000'050) << std::numeric_limits<quint64>::max()
                              << Values{max, -max, normal, -normal, ScaleSample(8'388'607),
                                        ScaleSample(-8'388'608), 1.0f, -1.0f};
    // A title that is one quote is written as four: the quote doubled, and one on each side. The
    // lone comma and the empty title check that the reader splits at commas outside quotes and
    // keeps empty fields.
    QTest::newRow("titles with commas and quotes")
        << QStringList{"a,b", "say \"hi\"", "\"", ",", "", "\"\"", "x, \"y\", z", QStringLiteral("通道 8")}
        << qint64(999'999) << quint64(41) << Values{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f};
}

void TestCsvDialect::roundTrip()
{
    QFETCH(QStringList, titles);
    QFETCH(qint64, us);
    QFETCH(quint64, number);
    QFETCH(Values, values);
    // Both readers are handed the writer's output as it is, with the newline still on it.
    const std::optional<QStringList> header = ReadCsvHeader(CsvHeader(titles));
    QVERIFY(header);
    QCOMPARE(*header, titles);
    const std::optional<CsvPacketLine> back = ReadCsvLine(line(us, number, values));
    QVERIFY(back);
    // The time comes back as seconds in a double, which cannot hold 3723.00005 exactly, so the
    // product with 1e6 may fall just short of the whole microsecond. Rounding restores it where
    // truncation could lose one.
    QCOMPARE(qint64(std::llround(back->timeS * 1e6)), us);
    // The largest number has to be read as an integer: a double holds 53 bits exactly, and 2^64 -
    // 1 needs 64.
    QCOMPARE(back->number, number);
    for (int k = 0; k < 8; ++k)
        QCOMPARE(std::bit_cast<quint32>(back->values[size_t(k)]), std::bit_cast<quint32>(values[size_t(k)]));
}

void TestCsvDialect::strictReaderRefuses_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray("");
    // A line needs ten fields, no fewer and no more. The trailing comma two rows down counts as an
    // eleventh field that is empty.
    QTest::newRow("seven values") << QByteArray("0,0,1,2,3,4,5,6,7");
    QTest::newRow("nine values") << QByteArray("0,0,1,2,3,4,5,6,7,8,9");
    QTest::newRow("trailing comma") << QByteArray("0,0,1,2,3,4,5,6,7,8,");
    QTest::newRow("empty field") << QByteArray("0,0,1,,3,4,5,6,7,8");
    QTest::newRow("not a number") << QByteArray("0,0,1,2,x,4,5,6,7,8");
    // nan and inf are valid input for parsers such as from_chars, so a successful parse is not
    // enough to accept a value.
    QTest::newRow("nan") << QByteArray("0,0,1,2,nan,4,5,6,7,8");
    QTest::newRow("infinite") << QByteArray("0,0,1,2,3,inf,5,6,7,8");
    QTest::newRow("negative number") << QByteArray("0,-1,1,2,3,4,5,6,7,8");
    // Split at commas, this line has two fields, 0;0;1 and the rest, so it fails on the count
    // already.
    QTest::newRow("decimal comma") << QByteArray("0;0;1,5;2;3;4;5;6;7;8");
    QTest::newRow("space after a comma") << QByteArray("0, 0,1,2,3,4,5,6,7,8");
    QTest::newRow("a header") << QByteArray("time_s,packet,a,b,c,d,e,f,g,h");
}

void TestCsvDialect::strictReaderRefuses()
{
    QFETCH(QByteArray, text);
    QVERIFY(!ReadCsvLine(text));
    // Checked beside each refusal, so a reader that turned down everything would fail as well.
    QVERIFY(ReadCsvLine("0.5,3,1,2,3,4,5,6,7,8\r\n")); // what it takes, line end included
}

void TestCsvDialect::channelField_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<ChannelUnit>("unit");
    QTest::addColumn<QString>("text");
    // A default unit is volts with gain 1 and offset 0. It adds nothing to the title unless the
    // bare title would be misread.
    const ChannelUnit volts;
    const ChannelUnit newton{"N", 1, 0};
    const ChannelUnit force{"N", 10, -0.5};
    QTest::newRow("volts: the title alone") << "Channel 1" << volts << "Channel 1";
    QTest::newRow("unit") << "Force" << newton << "Force (N)";
    QTest::newRow("gain and offset") << "Force" << force << "Force (N; gain=10; offset=-0.5)";
    // Gain and offset are written as a pair: the offset of 0 appears because the gain is not 1.
    QTest::newRow("volts with a gain") << "Amp" << ChannelUnit{"V", 2, 0} << "Amp (V; gain=2; offset=0)";
    QTest::newRow("shortest double") << "x" << ChannelUnit{"g", 0.1, 1e-300} << "x (g; gain=0.1; offset=1e-300)";
    // Left bare, this title would read back as Load with the unit left. Writing the volts out
    // gives the reader a final pair of parentheses to take off, and the title survives.
    QTest::newRow("title that reads as a unit gets its volts") << "Load (left)" << volts << "Load (left) (V)";
    QTest::newRow("title with parentheses and a unit") << "Load (left)" << newton << "Load (left) (N)";
    QTest::newRow("parenthesis not at the end") << "Load (left) arm" << volts << "Load (left) arm";
    // Nested parentheses, or ones without a space before them as in the next row, are not taken
    // for a unit, so these titles stay bare.
    QTest::newRow("nested parentheses read as no unit") << "f (a(b))" << volts << "f (a(b))";
    QTest::newRow("no space before the parenthesis") << "f(x)" << volts << "f(x)";
    // Bare, this would read as an empty title with the unit V, hence the second (V).
    QTest::newRow("leading space and parenthesis") << " (V)" << volts << " (V) (V)";
    QTest::newRow("semicolon and equals in the title") << "a; gain=2; offset=3" << force
                                                        << "a; gain=2; offset=3 (N; gain=10; offset=-0.5)";
    QTest::newRow("title like a gain part, volts") << "t (m; gain=2; offset=3)" << volts
                                                    << "t (m; gain=2; offset=3) (V)";
    // This symbol ends like a gain part and would be read as one. The writer therefore adds gain=1
    // and offset=0, which the reader takes off, leaving the symbol whole.
    QTest::newRow("symbol holding a gain part says its own")
        << "t" << ChannelUnit{"u; gain=2; offset=3", 1, 0} << "t (u; gain=2; offset=3; gain=1; offset=0)";
    QTest::newRow("symbol with = and ;") << "t" << ChannelUnit{"kg=;x", 1, 0} << "t (kg=;x)";
    QTest::newRow("empty symbol") << "t" << ChannelUnit{"", 1, 0} << "t ()";
    QTest::newRow("comma in title") << "a,b" << newton << "a,b (N)";
    QTest::newRow("empty title") << "" << newton << " (N)";
}

void TestCsvDialect::channelField()
{
    QFETCH(QString, title);
    QFETCH(ChannelUnit, unit);
    QFETCH(QString, text);
    QCOMPARE(CsvChannelFieldText(title, unit), text);
    const CsvChannelField back = ReadCsvChannelField(text);
    QCOMPARE(back.title, title);
    QCOMPARE(back.unit.symbol, unit.symbol);
    QCOMPARE(back.unit.gain, unit.gain);
    QCOMPARE(back.unit.offset, unit.offset);
    // Through the header's quoting and back.
    const std::optional<QStringList> titles = ReadCsvHeader(CsvHeader({title, "b"}, {unit}));
    QVERIFY(titles);
    QCOMPARE(titles->value(0), text);
    // The list above holds one unit for two titles; a title without an entry in it is written
    // bare.
    QCOMPARE(titles->value(1), QStringLiteral("b"));
}

void TestCsvDialect::scaledLineReadsBackAsDoubles()
{
    // A gain or offset part that is not two finite numbers, or a gain of 0,
    // is part of the symbol.
    for (const char *odd : {"t (N; gain=x; offset=0)", "t (N; gain=0; offset=1)", "t (N; gain=1; offset=inf)",
                            "t (N; gain=1)", "t (N; gain= 1; offset=0)"}) {
        const CsvChannelField f = ReadCsvChannelField(QString::fromLatin1(odd));
        QCOMPARE(f.title, QStringLiteral("t"));
        // The whole text stays in the symbol and the scale falls back to gain 1 and offset 0. In
        // the last case the space before the 1 is enough for the number to be refused.
        QVERIFY2(f.unit.IsIdentity() && f.unit.symbol.startsWith(u"N; gain="), odd);
    }

    std::array<float, 8> volts{};
    // Even channels lie near the positive end of the range and odd ones near the negative end: k =
    // 1 gives sample -8388595, k = 2 gives 8386653.
    for (int k = 0; k < 8; ++k)
        volts[size_t(k)] = ScaleSample(k % 2 ? -8388608 + 13 * k : 8388607 - 977 * k);
    // Channels 1, 2, 4 and 6 keep the default volts, so one line mixes float columns with double
    // columns.
    QList<ChannelUnit> units(8);
    units[0] = {"N", 10, 0};
    units[3] = {"degC", 1e-7, -273.15};
    units[5] = {"N", 1, 0}; // another symbol, no scale: still written as a double
    units[7] = {"V", 3.5, 1e300};
    const CsvScales scales = CsvScalesOf(units);
    QVERIFY(!scales.AllVolts());
    QVERIFY(CsvScalesOf(QList<ChannelUnit>(8)).AllVolts());
    char text[MaxCsvLineSize];
    // The largest packet number and a time with twelve digits before the point stretch the line,
    // so that its size means something against MaxCsvLineSize.
    const QByteArray written(text, WriteCsvLine(text, 999'999'999'999'999'999, ~quint64(0), volts.data(), scales) - text);
    QVERIFY(written.size() <= MaxCsvLineSize);
    const std::optional<CsvValueLine> back = ReadCsvValueLine(written, scales);
    QVERIFY(back);
    QCOMPARE(back->number, ~quint64(0));
    const QList<QByteArray> fields = written.chopped(1).split(',');
    for (int k = 0; k < 8; ++k) {
        const ChannelUnit &u = units[k];
        // The reader must be given the scales the line was written with. Read as a double,
        // 2.516582 differs from the float 2.5165820121765137 widened to a double, so a volts
        // column has to be read as a float first.
        if (u.IsVolts()) { // the volts' text as it always was, read back as the float
            QCOMPARE(fields[k + 2], line(0, 0, volts).chopped(1).split(',')[k + 2]);
            QCOMPARE(std::bit_cast<quint64>(back->values[size_t(k)]), std::bit_cast<quint64>(double(volts[size_t(k)])));
        } else
            QCOMPARE(std::bit_cast<quint64>(back->values[size_t(k)]), std::bit_cast<quint64>(u.FromVolts(volts[size_t(k)])));
    }
    // Volts alone: the same bytes as without units.
    QCOMPARE(QByteArray(text, WriteCsvLine(text, 5, 6, volts.data(), CsvScalesOf({})) - text), line(5, 6, volts));
    // An empty unit list stands for volts throughout, so the header is the same as when no units
    // are passed.
    QCOMPARE(CsvHeader({"a", "b"}, {}), CsvHeader({"a", "b"}));
}


QTEST_APPLESS_MAIN(TestCsvDialect)
#include "tst_csvdialect.moc"
