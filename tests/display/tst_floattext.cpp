/*
 * Checks the conversion between doubles and decimal text in both directions, with the decimal
 * separator passed in on each call. Tables pin exact texts, values and error messages for chosen
 * edge cases. Sweeps over pseudo-random bit patterns and scaled samples compare the writer with
 * Qt's own formatting, and the reader is held against Qt's parser. The last group ties both ends
 * together: what the writer produces, even for the largest doubles, the reader must accept.
 */
#include "Error.h"
#include "FloatText.h"
#include "BoardPacket.h"
#include "SampleScale.h"

#include <QTest>
#include <cmath>
#include <cstring>
#include <limits>

// Qt Test runs the private slots as tests and calls a slot named like a test plus "_data" first to
// fill its table. Renaming one of such a pair without the other leaves the test without its rows.
class TestFloatText : public QObject {
    Q_OBJECT
private slots:
    void write_data();
    void write();
    void writeWithComma();
    void writeAgreesWithPrintf();
    void read_data();
    void read();
    void readRejects_data();
    void readRejects();
    void longTextIsQuotedCut_data();
    void longTextIsQuotedCut();
    void largestValuesReadBack();
    void readWithComma();
    void readRoundsCorrectly_data();
    void readRoundsCorrectly();
    void roundTripKeepsFifteenDigits();
};

// write() fetches the columns by name, so the names and types added here must match its QFETCH
// lines. Each row pairs a value with the exact text expected at 15 significant digits.
void TestFloatText::write_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("zero") << 0.0 << QByteArray("0");
    // Negative zero compares equal to zero but carries a sign bit; the text must not show it as
    // "-0".
    QTest::newRow("negative zero") << -0.0 << QByteArray("0");
    QTest::newRow("half") << 0.5 << QByteArray("0.5");
    QTest::newRow("minus quarter") << -0.25 << QByteArray("-0.25");
    // Widening a float to double keeps the float's rounding error, and 15 digits are enough to
    // show it, so the text is not "0.3".
    QTest::newRow("float nearest 0.3") << double(0.3f) << QByteArray("0.300000011920929");
    QTest::newRow("raw 1") << double(ScaleSample(1)) << QByteArray("3.00000010611257E-7");
    QTest::newRow("raw 100") << double(ScaleSample(100)) << QByteArray("2.99999992421363E-5");
    // A raw count is worth about 3E-7, so 1000 counts still fit fixed notation while the 100
    // counts above fall below 0.0001 and get an exponent.
    QTest::newRow("raw 1000") << double(ScaleSample(1000)) << QByteArray("0.000300000014249235");
    QTest::newRow("largest sample") << double(ScaleSample(8388607)) << QByteArray("2.51658201217651");
    QTest::newRow("smallest sample") << -double(ScaleSample(8388607)) << QByteArray("-2.51658201217651");
    QTest::newRow("live x") << 65535.0 << QByteArray("65535");
    // The edges of fixed notation: decimal exponents -3 and 15.
    QTest::newRow("0.0001") << 0.0001 << QByteArray("0.0001");
    // Read as 0.9 times 10^-4, this lies one decimal exponent under the lower edge, so it changes
    // to scientific form.
    QTest::newRow("below 0.0001") << 0.00009 << QByteArray("9E-5");
    QTest::newRow("15 digits whole") << 999999999999999.0 << QByteArray("999999999999999");
    QTest::newRow("10^15") << 1e15 << QByteArray("1E15");
    // Rounding to 15 digits carries into a sixteenth whole digit. The notation therefore has to be
    // chosen after rounding: chosen before, it would be fixed and give 1000000000000000.
    QTest::newRow("rounds up to 10^15") << 999999999999999.9 << QByteArray("1E15");
    QTest::newRow("fraction rounded to 15 digits") << 123456.7890123456789 << QByteArray("123456.789012346");
    // Shortest texts ending on the half step of the 15th digit: the value
    // itself decides the direction.
    QTest::newRow("half step, value above") << 1.000000000000005 << QByteArray("1.00000000000001");
    // Doubles near 2 are about 4.44E-16 apart, and the one nearest this literal is about
    // 2.00000000000000488. It rounds down and the trailing zeros go. Rounding the shortest decimal
    // text instead would wrongly give 2.00000000000001.
    QTest::newRow("half step, value below") << 2.000000000000005 << QByteArray("2");
    // A quarter is exact in binary, so this is a true tie at the 15th digit. It goes away from
    // zero; rounding ties to even would give .2 here. The negative row below shows that the sign
    // does not change the direction.
    QTest::newRow("exact half rounds up") << 12345678901234.25 << QByteArray("12345678901234.3");
    QTest::newRow("exact half, negative") << -12345678901234.75 << QByteArray("-12345678901234.8");
    QTest::newRow("17 digits rounding up to a power of ten") << 0.99999999999999989 << QByteArray("1");
    QTest::newRow("whole part padded") << 1.5e14 << QByteArray("150000000000000");
    QTest::newRow("rounded whole") << 1234567890123456.0 << QByteArray("1.23456789012346E15");
    QTest::newRow("large exponent") << -1.5e300 << QByteArray("-1.5E300");
    QTest::newRow("tiny") << 4.9406564584124654e-324 << QByteArray("4.94065645841247E-324");
    // The 15-digit text is larger than the double it came from, which is why the reader needs its
    // own rule for this value.
    QTest::newRow("largest double") << std::numeric_limits<double>::max() << QByteArray("1.79769313486232E308");
}

void TestFloatText::write()
{
    QFETCH(double, value);
    QFETCH(QByteArray, text);
    QCOMPARE(FloatToText(value, '.'), text);
}

void TestFloatText::writeWithComma()
{
    QCOMPARE(FloatToText(-0.25, ','), QByteArray("-0,25"));
    QCOMPARE(FloatToText(double(ScaleSample(1)), ','), QByteArray("3,00000010611257E-7"));
    QCOMPARE(FloatToText(1234567.5, ','), QByteArray("1234567,5")); // no group separator
}

// printf's %.15g switches to scientific at the same exponents; only its
// exponent is spelt differently ("e-07" for "E-7").
void TestFloatText::writeAgreesWithPrintf()
{
    // Qt pads the exponent to two digits and signs it. Passing it through toInt() drops both:
    // "e-07" becomes "E-7" and "e+15" becomes "E15". Texts without an exponent are compared as
    // they are.
    auto expected = [](double v) {
        QByteArray t = QByteArray::number(v, 'g', 15);
        const qsizetype e = t.indexOf('e');
        if (e < 0)
            return t;
        const int exponent = t.mid(e + 1).toInt();
        return t.left(e) + 'E' + QByteArray::number(exponent);
    };
    // A xorshift generator with a fixed start repeats the same values on every run, so a failure
    // can be reproduced. The start must not be zero, since the shifts and XORs would then yield
    // zero forever.
    quint64 bits = 0x9E3779B97F4A7C15u;
    for (int i = 0; i < 100000; ++i) {
        bits ^= bits << 13;
        bits ^= bits >> 7;
        bits ^= bits << 17;
        double v;
        std::memcpy(&v, &bits, sizeof v);
        // Random bits can form infinities and NaN, which have no decimal text to compare. The
        // whole round is skipped for them, the two derived values included.
        if (!std::isfinite(v))
            continue;
        QCOMPARE(FloatToText(v, '.'), expected(v));
        // Full mantissas between 10^-9 and 10^15.
        const double mid = std::ldexp(double(bits >> 11), int(bits % 80) - 83);
        QCOMPARE(FloatToText(mid, '.'), expected(mid));
        // Values with few digits, where rounding at the 15th digit is close.
        const double near = std::round(double(bits % 100000000000000000u) / 10) * std::pow(10.0, int(bits % 40) - 20);
        QCOMPARE(FloatToText(near, '.'), expected(near));
    }
    // Walks the signed 24-bit range in steps of 61, about 275,000 samples, instead of all 16.7
    // million.
    for (qint32 raw = -8388608; raw <= 8388607; raw += 61)
        QCOMPARE(FloatToText(ScaleSample(raw), '.'), expected(ScaleSample(raw)));
}

void TestFloatText::read_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("integer") << QByteArray("65535") << 65535.0;
    QTest::newRow("plus") << QByteArray("+1.5") << 1.5;
    QTest::newRow("minus") << QByteArray("-0.25") << -0.25;
    QTest::newRow("point first") << QByteArray(".5") << 0.5;
    QTest::newRow("point last") << QByteArray("5.") << 5.0;
    QTest::newRow("exponent E") << QByteArray("3.00000010611257E-7") << 3.00000010611257e-7;
    QTest::newRow("exponent e plus") << QByteArray("1e+3") << 1000.0;
    QTest::newRow("leading zeros") << QByteArray("007") << 7.0;
    // Too small a number is accepted as zero, whereas too large a number is refused, as
    // readRejects() shows.
    QTest::newRow("underflow reads as zero") << QByteArray("1e-400") << 0.0;
    QTest::newRow("long underflow") << QByteArray("0." + QByteArray(400, '0') + "1") << 0.0;
    const double largest = std::numeric_limits<double>::max();
    // This text lies above the largest double, and plain conversion would overflow to infinity.
    // The rows after it spell the same number differently, so the rule has to go by the value and
    // not by matching one text.
    QTest::newRow("largest as written") << QByteArray("1.79769313486232E308") << largest;
    QTest::newRow("largest negative") << QByteArray("-1.79769313486232E308") << -largest;
    QTest::newRow("largest, trailing zeros") << QByteArray("1.797693134862320000000000E308") << largest;
    QTest::newRow("largest, long form") << QByteArray("17976931348623.2e295") << largest;
    QTest::newRow("between it and the largest") << QByteArray("1.797693134862319E308") << largest;
}

void TestFloatText::read()
{
    QFETCH(QByteArray, text);
    QFETCH(double, value);
    QCOMPARE(TextToFloat(text, '.'), value);
}

void TestFloatText::readRejects_data()
{
    QTest::addColumn<QByteArray>("text");
    // No blanks are trimmed, no group separators or suffixes accepted, and infinity and NaN have
    // no readable spelling. The entries 1.79769313486233E308 and 1.797693134862320000000001E308
    // lie just above the writer's largest text, which makes that text the inclusive limit.
    for (const char *bad : {"", "+", "-", ".", "1.2.3", "1,5", "1 000", " 1", "1 ", "1e", "1e+",
                            "e5", "--1", "+-1", "1e5.0", "INF", "inf", "NAN", "nan", "0x10",
                            "1e400", "Null", "1d", "1,000.5", "1.79769313486233E308",
                            "1.797693134862320000000001E308", "1.8E308", "1E309"})
        QTest::newRow(bad) << QByteArray(bad);
    QTest::newRow("huge mantissa") << QByteArray(400, '9');
}

void TestFloatText::readRejects()
{
    QFETCH(QByteArray, text);
    // The 42 shows that a failed read leaves the caller's variable as it was.
    double value = 42;
    QVERIFY(!TryTextToFloat(text, '.', value));
    QCOMPARE(value, 42.0);
    try {
        TextToFloat(text, '.');
        QFAIL("no error raised");
    } catch (const EConvertError &e) {
        const QString quoted = text.size() > 200 ? QString::fromLatin1(text.first(200)) + QChar(0x2026)
                                                 : QString::fromLatin1(text);
        QCOMPARE(e.Message(), QStringLiteral("'%1' is not a valid floating point value").arg(quoted));
    }
}

// A bad text the size of a file is quoted by its start only.
void TestFloatText::longTextIsQuotedCut_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("cut");
    QTest::newRow("200") << 200 << false;
    QTest::newRow("201") << 201 << true;
    QTest::newRow("10 MB") << 10'000'000 << true;
}

void TestFloatText::longTextIsQuotedCut()
{
    QFETCH(int, size);
    QFETCH(bool, cut);
    // The leading "x" makes the text invalid at any length. Without it, 200 sevens would be a
    // valid number of about 7.8E199 and no error would come.
    const QByteArray text = "x" + QByteArray(size - 1, '7');
    const QString start = QString::fromLatin1(text.first(std::min(size, 200)));
    try {
        TextToFloat(text, '.');
        QFAIL("no error raised");
    } catch (const EConvertError &e) {
        QCOMPARE(e.Message(), QStringLiteral("'%1%2' is not a valid floating point value")
                                  .arg(start, cut ? QStringLiteral("\u2026") : QString()));
    }
}

// The writer's text of the largest doubles lies above them; it must read back.
void TestFloatText::largestValuesReadBack()
{
    const double largest = std::numeric_limits<double>::max();
    // Texts are compared, not doubles, because neighbours can share one text: the double just
    // below the largest is also written 1.79769313486232E308, which reads back as the largest.
    for (const double v : {largest, -largest, std::nextafter(largest, 0.0), 1.7976931348623e308}) {
        const QByteArray text = FloatToText(v, '.');
        double back = 0;
        QVERIFY2(TryTextToFloat(text, '.', back), text.constData());
        QCOMPARE(FloatToText(back, '.'), text);
    }
}

void TestFloatText::readWithComma()
{
    QCOMPARE(TextToFloat("0,5", ','), 0.5);
    QCOMPARE(TextToFloat("-3,00000010611257E-7", ','), -3.00000010611257e-7);
    QCOMPARE(TextToFloat(",5", ','), 0.5);
    // Only the separator passed in counts: a point is refused when a comma is asked for, and the
    // other way round.
    double value = 0;
    QVERIFY(!TryTextToFloat("0.5", ',', value));
    QVERIFY(!TryTextToFloat("0,5", '.', value));
}

// Short texts take a quick way, long ones another; both must give the
// double nearest the text.
void TestFloatText::readRoundsCorrectly_data()
{
    QTest::addColumn<QByteArray>("text");
    // 9007199254740993 is 2^53 + 1, halfway between two doubles, and goes to the even one below.
    // 10^22 is the largest power of ten a double holds exactly, so the pairs with exponents 22 and
    // 23 stand on both sides of the point where one multiplication or division still rounds
    // correctly.
    for (const char *t : {"2.51658201217651", "-2.51658201217651", "3.00000010611257E-7",
                          "0.000300000014249235", "999999999999999", "9007199254740993",
                          "123456789012345678901234567890", "0.1000000000000000055511151231257827",
                          "1e22", "1e23", "123456789012345e-22", "123456789012345e-23",
                          "4.9406564584124654E-324", "2.2250738585072014e-308",
                          "1.7976931348623157e308", "0.00000000000000000000000000001",
                          "000000000000000000000000000001.5", "12345678901234567890e-10"})
        QTest::newRow(t) << QByteArray(t);
}

void TestFloatText::readRoundsCorrectly()
{
    QFETCH(QByteArray, text);
    bool ok = false;
    const double reference = text.toDouble(&ok);
    QVERIFY(ok);
    QCOMPARE(TextToFloat(text, '.'), reference);
}

// Every value comes back as the double nearest its 15-digit text.
void TestFloatText::roundTripKeepsFifteenDigits()
{
    // The original sample is not the reference, since 15 digits do not always identify a double.
    // The comparison is with the double that Qt reads from its own 15-digit text.
    for (qint32 raw = -8388607; raw <= 8388607; raw += 9973) {
        const double y = ScaleSample(raw);
        const QByteArray text = FloatToText(y, '.');
        QCOMPARE(TextToFloat(text, '.'), QByteArray::number(y, 'g', 15).toDouble());
    }
}

// Starts a QCoreApplication only, so the test runs without a display.
QTEST_GUILESS_MAIN(TestFloatText)
#include "tst_floattext.moc"
