/*
 * Tests the text form of a channel's points: ChannelStoreText turns a VectorChannel into bytes,
 * and ReadChannelStoreText appends the parsed points to one. Both take the decimal symbol as an
 * argument, so the tests name it themselves instead of taking it from the machine's locale. The
 * table-driven tests pin the bytes written, the line and separator forms accepted, and the error
 * raised on a bad number. The others chain the two functions in a round trip, switch the symbol to
 * a comma, and read into a channel that refuses points.
 */
#include "ChannelStoreText.h"
#include "Error.h"
#include "BoardPacket.h"
#include "SampleScale.h"
#include "VectorChannel.h"

#include <QTest>

using Points = QList<PlotPoint>;
// addColumn and QFETCH carry the points through QVariant-style storage, which needs a metatype for
// the list.
Q_DECLARE_METATYPE(Points)

namespace {

// The y of 0 matches what roundTrip expects of a null point after reading.
PlotPoint nullAt(double x)
{
    return {x, 0, true};
}

} // namespace

// Qt Test runs each slot named X_data first, then calls X once per row it added; a slot without a
// data partner runs once.
class TestChannelStoreText : public QObject {
    Q_OBJECT
private slots:
    void write_data();
    void write();
    void read_data();
    void read();
    void readFailure_data();
    void readFailure();
    void roundTrip();
    void commaLocale();
    void fullHistoryMarksNoOtherPoint();
};

void TestChannelStoreText::write_data()
{
    QTest::addColumn<Points>("points");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty channel") << Points{} << QByteArray();
    QTest::newRow("two points")
        << Points{{0, 0.5}, {1, -0.25}}
        << QByteArray::fromHex("3009302E350D0A31092D302E32350D0A");
    QTest::newRow("null point") << Points{nullAt(7)} << QByteArray::fromHex("37094E756C6C0D0A");
    // The y text carries 15 significant digits, so the sample shows as 3.00000010611257E-7 and not
    // as a rounded 3E-7.
    QTest::newRow("live sample") << Points{{65535, double(ScaleSample(1))}}
                                 << QByteArray("65535\t3.00000010611257E-7\r\n");
}

void TestChannelStoreText::write()
{
    QFETCH(Points, points);
    QFETCH(QByteArray, bytes);
    VectorChannel channel;
    channel.points = points;
    QCOMPARE(ChannelStoreText(channel, '.'), bytes);
}

void TestChannelStoreText::read_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<Points>("points");
    const Points two{{0, 0.5}, {1, -0.25}};
    QTest::newRow("CR LF") << QByteArray("0\t0.5\r\n1\t-0.25\r\n") << two;
    QTest::newRow("LF only") << QByteArray("0\t0.5\n1\t-0.25\n") << two;
    QTest::newRow("CR only") << QByteArray("0\t0.5\r1\t-0.25\r") << two;
    QTest::newRow("last line without end") << QByteArray("0\t0.5\r\n1\t-0.25") << two;
    QTest::newRow("empty lines skipped") << QByteArray("0\t0.5\r\n\r\n\n\r1\t-0.25\r\n") << two;
    // An octal escape takes at most three digits, so \0002 is a zero byte followed by the
    // character 2. The explicit length keeps QByteArray from stopping at that zero; 26 counts the
    // 25 characters and the literal's own terminator.
    QTest::newRow("zero byte ends text")
        << QByteArray("0\t0.5\r\n1\t-0.25\r\n\0002\tjunk\r\n", 26) << two;
    QTest::newRow("zero byte inside a line") << QByteArray("0\t0.5\r\n1\t-0.25\0009", 16) << two;
    // A hex escape swallows any hex digits after it, so the blank behind \x01 or \x20 also ends
    // the escape.
    QTest::newRow("trimming bytes 00..20")
        << QByteArray(" \x01 0 \x1f\t \x20 0.5\x02 \r\n\x10 1\t-0.25  ") << two;
    QTest::newRow("comma file") << QByteArray("5,1.5\r\n6,2.5\r\n") << Points{{5, 1.5}, {6, 2.5}};
    // The empty first line has no TAB, which settles on the comma; the two TAB lines then hold no
    // separator and yield no points.
    QTest::newRow("first line decides: comma, later TAB lines skipped")
        << QByteArray("\r\n0\t0.5\r\n1\t-0.25\r\n") << Points{};
    QTest::newRow("first line decides: TAB, commas stay in the text")
        << QByteArray("0\t0.5\r\n1,2\r\n") << Points{{0, 0.5}};
    QTest::newRow("line without separator skipped") << QByteArray("0\t0.5\r\n7\r\n") << Points{{0, 0.5}};
    // The x trims to nothing, so the line is dropped before "bad" is converted; converting it
    // would raise an error.
    QTest::newRow("empty x skipped") << QByteArray("0\t0.5\r\n \tbad\r\n") << Points{{0, 0.5}};
    QTest::newRow("Null in any case")
        << QByteArray("3\tnull\r\n4\tNULL\r\n5\tnUlL\r\n6\t1\r\n")
        << Points{nullAt(3), nullAt(4), nullAt(5), {6, 1}};
    QTest::newRow("Null in a comma file") << QByteArray("3, Null \n") << Points{nullAt(3)};
    QTest::newRow("empty text") << QByteArray() << Points{};
    QTest::newRow("x values as written") << QByteArray("65535\t0\r\n-1.5E300\t1e-3\r\n")
                                         << Points{{65535, 0}, {-1.5e300, 0.001}};
}

void TestChannelStoreText::read()
{
    QFETCH(QByteArray, text);
    QFETCH(Points, points);
    VectorChannel channel;
    ReadChannelStoreText(text, channel, '.');
    QCOMPARE(channel.points, points);
}

void TestChannelStoreText::readFailure_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("badText");
    QTest::addColumn<Points>("before");
    QTest::newRow("two TABs") << QByteArray("0\t0.5\r\n1\t2\t3\r\n4\t4\r\n") << QStringLiteral("2\t3")
                              << Points{{0, 0.5}};
    // Null stands for a missing y only; as an x it is an ordinary bad number.
    QTest::newRow("Null as x") << QByteArray("Null\t1\r\n") << QStringLiteral("Null") << Points{};
    // Both texts are bad, and the message must name the x.
    QTest::newRow("x before y") << QByteArray("0\t0.5\nabc\txyz\n") << QStringLiteral("abc")
                                << Points{{0, 0.5}};
    QTest::newRow("message names the trimmed text") << QByteArray("1\t  1 000 \r\n")
                                                    << QStringLiteral("1 000") << Points{};
    QTest::newRow("INF") << QByteArray("1\tINF\r\n") << QStringLiteral("INF") << Points{};
    // Quoted as UTF-8 where it is that, else the stray bytes as \xNN.
    QTest::newRow("UTF-8 text") << QByteArray("1\t\xc2\xb5V\r\n") << QStringLiteral("\u00b5V") << Points{};
    QTest::newRow("8-bit text") << QByteArray("1\t\xb5V\r\n") << QStringLiteral("\\xB5V") << Points{};
}

// The load stops at the first bad text; the lines before it stay appended.
void TestChannelStoreText::readFailure()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, badText);
    QFETCH(Points, before);
    VectorChannel channel;
    try {
        ReadChannelStoreText(text, channel, '.');
        // QFAIL leaves the function here, so the check of the points below runs only after the
        // expected error was caught.
        QFAIL("no error raised");
    } catch (const EConvertError &e) {
        QCOMPARE(e.Message(), QStringLiteral("'%1' is not a valid floating point value").arg(badText));
    }
    QCOMPARE(channel.points, before);
}

// What is written reads back: the same points in the same order, x exactly,
// y as the double nearest its 15-digit text.
void TestChannelStoreText::roundTrip()
{
    VectorChannel written;
    for (int i = 0; i < 2000; ++i) {
        // The factor spreads the samples over both signs: i = 0 gives -8388608 and i = 1999 gives
        // 15830081 - 8388608 = 7441473.
        const double y = ScaleSample((i * 7919) % 16777216 - 8388608);
        written.Append(i % 65536, y);
        // The mark goes on the point just appended, so it must follow Append. The first point, i =
        // 0, is among the nulls.
        if (i % 97 == 0)
            written.MarkLastNull();
    }
    // An x far below the normal double range and a y with more digits than the text keeps, to
    // exercise the 15-digit limit.
    written.Append(1e-320, 123456789.123456789);
    VectorChannel read;
    ReadChannelStoreText(ChannelStoreText(written, '.'), read, '.');
    QCOMPARE(read.points.size(), written.points.size());
    for (qsizetype i = 0; i < read.points.size(); ++i) {
        const PlotPoint w = written.points[i];
        const PlotPoint r = read.points[i];
        QCOMPARE(r.null, w.null);
        // A null point is written as Null without its y, so 0 comes back whatever sample was
        // stored.
        QCOMPARE(r.y, w.null ? 0.0 : QByteArray::number(w.y, 'g', 15).toDouble());
        // The loop's x values are whole numbers that fit in 15 digits; the extra last point, index
        // 2000, is compared through its 15-digit text instead.
        QCOMPARE(r.x, i < 2000 ? w.x : QByteArray::number(w.x, 'g', 15).toDouble());
    }
}

void TestChannelStoreText::commaLocale()
{
    VectorChannel written;
    written.points = {{0, 0.5}, {1, -0.25}, nullAt(2), {3, double(ScaleSample(1))}};
    const QByteArray text = ChannelStoreText(written, ',');
    // The decimal comma can't be taken for a separator here, because the fields are parted by a
    // TAB.
    QCOMPARE(text, QByteArray("0\t0,5\r\n1\t-0,25\r\n2\tNull\r\n3\t3,00000010611257E-7\r\n"));

    VectorChannel read;
    ReadChannelStoreText(text, read, ',');
    QCOMPARE(read.points, (Points{{0, 0.5}, {1, -0.25}, nullAt(2), {3, 3.00000010611257e-7}}));

    // Written with a comma, read where the symbol is a point: fails at the first comma.
    VectorChannel mixed;
    try {
        ReadChannelStoreText(text, mixed, '.');
        QFAIL("no error raised");
    } catch (const EConvertError &e) {
        QCOMPARE(e.Message(), QStringLiteral("'0,5' is not a valid floating point value"));
    }
    // The y of the first line already fails, so not even the point at x = 0 is appended.
    QVERIFY(mixed.points.isEmpty());
}

// A channel whose history is full takes no more points; the null mark of a
// point not taken must not land on the last one that was.
void TestChannelStoreText::fullHistoryMarksNoOtherPoint()
{
    // Stands in for a full history: Append drops the point silently once one is held. The reader
    // must reach this override through the virtual call and can't assume that Append added
    // anything.
    struct FullAfterOne : VectorChannel {
        void Append(double x, double y) override
        {
            if (points.isEmpty())
                VectorChannel::Append(x, y);
        }
    } channel;
    ReadChannelStoreText("1\t1\r\n2\tNull\r\n", channel, '.');
    QCOMPARE(channel.points, (QList<PlotPoint>{{1, 1, false}}));
}

// No widgets or painting are involved, so the test runs without a GUI application object.
QTEST_GUILESS_MAIN(TestChannelStoreText)
#include "tst_channelstoretext.moc"
