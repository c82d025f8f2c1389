/*
 * Checks the hex and text conversions against literal inputs and results. Tests with a _data slot
 * are table driven: Qt Test runs that slot first, then the slot of the same name once for each
 * row, and QFETCH reads the columns by name, so names and types must agree in both. Failing input
 * has its own table, because there the message of the thrown error is the result.
 */
#include "Error.h"
#include "ErrorText.h"
#include "HexText.h"
#include "TextBytes.h"

#include <QTest>

class TestHexText : public QObject {
    Q_OBJECT
private slots:
    void hexToBytes_data();
    void hexToBytes();
    void hexToBytesFails_data();
    void hexToBytesFails();
    void bytesToHex_data();
    void bytesToHex();
    void everyByteRoundTrips();
    void stripSpaces();
    void latin1Mapping();
    void fullStopRule_data();
    void fullStopRule();
};

// Pairs are taken from the left. A last character without a partner is dropped unread, so "41G"
// gives one byte while "4G" is an error in the failing table.
void TestHexText::hexToBytes_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("two pairs") << QByteArray("4142") << QByteArray("AB");
    QTest::newRow("lower case") << QByteArray("ff") << QByteArray("\xFF");
    QTest::newRow("mixed case") << QByteArray("55aA0d") << QByteArray("\x55\xAA\x0D");
    QTest::newRow("odd length ignores last") << QByteArray("414") << QByteArray("A");
    QTest::newRow("last unpaired never examined") << QByteArray("41G") << QByteArray("A");
    QTest::newRow("single character") << QByteArray("5") << QByteArray();
    QTest::newRow("empty") << QByteArray() << QByteArray();
    // The explicit length 3 keeps the zero byte; without it the array would end after A.
    QTest::newRow("zero byte kept") << QByteArray("410042") << QByteArray("A\0B", 3);
}

void TestHexText::hexToBytes()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(HexToBytes(text), bytes);
}

void TestHexText::hexToBytesFails_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("message");
    // Pairs sit at fixed offsets, so "41 42" splits into "41", " 4" and a lone "2": the message
    // names " 4".
    QTest::newRow("space in second pair") << QByteArray("41 42") << "'$ 4' is not a valid integer value";
    QTest::newRow("sign") << QByteArray("+1") << "'$+1' is not a valid integer value";
    QTest::newRow("letter beyond F") << QByteArray("4G") << "'$4G' is not a valid integer value";
    QTest::newRow("GG after good pair") << QByteArray("41GG42") << "'$GG' is not a valid integer value";
    QTest::newRow("0x prefix") << QByteArray("0x55") << "'$0x' is not a valid integer value";
    QTest::newRow("line break") << QByteArray("41\r\n") << "'$\r\n' is not a valid integer value";
}

void TestHexText::hexToBytesFails()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, message);
    try {
        HexToBytes(text);
        QFAIL("no error raised");
    } catch (const EConvertError &e) {
        QCOMPARE(e.Message(), message);
    }
}

void TestHexText::bytesToHex_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("hex");
    // The space follows the last byte too, so n bytes give 3n characters.
    QTest::newRow("AB") << QByteArray("AB") << QByteArray("41 42 ");
    QTest::newRow("line feed") << QByteArray("\n") << QByteArray("0A ");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("high and zero") << QByteArray("\xFF\0\x80", 3) << QByteArray("FF 00 80 ");
}

void TestHexText::bytesToHex()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, hex);
    QCOMPARE(BytesToHex(bytes), hex);
}

void TestHexText::everyByteRoundTrips()
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QByteArray hex = BytesToHex(all);
    QCOMPARE(hex.size(), 3 * 256);
    // The 768 characters shrink to 512 digits here; the spaces must go first, since a pair with a
    // space in it is refused.
    QCOMPARE(HexToBytes(StripSpaces(hex)), all);
}

void TestHexText::stripSpaces()
{
    QCOMPARE(StripSpaces(" 41 42 "), QByteArray("4142"));
    QCOMPARE(StripSpaces("41\t42\r\n"), QByteArray("41\t42\r\n"));
}

void TestHexText::latin1Mapping()
{
    QByteArray high;
    for (int b = 1; b < 256; ++b)
        high.append(char(b));
    QCOMPARE(TextToBytes(BytesToText(high)), high);
    // The euro sign lies above U+00FF and has no Latin-1 byte, so it becomes a question mark.
    QCOMPARE(TextToBytes(QStringLiteral("a€b")), QByteArray("a?b"));
    // One '?' per character, also for one that takes two UTF-16 units.
    QCOMPARE(TextToBytes(QStringLiteral("a\U0001F600b\xFF")), QByteArray("a?b\xFF"));
    QCOMPARE(TextToBytes(QString(QChar(0xD800))), QByteArray("?")); // a lone surrogate
    QCOMPARE(UpToFirstZero(QByteArray("A\0B", 3)), QByteArray("A"));
}

// The rows fit a rule on the code of the last character: above '.' (0x2E) gets a stop, '.' itself
// and lower codes do not. So '/' (0x2F) gets one, while ')' (0x29) and the quote mark (0x27) stay
// bare; an empty message stays empty.
void TestHexText::fullStopRule_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("quote gets stop") << "'$GG' is not a valid integer value" << "'$GG' is not a valid integer value.";
    QTest::newRow("ends in stop") << "Done." << "Done.";
    QTest::newRow("closing parenthesis") << "failed (win error code: 2)" << "failed (win error code: 2)";
    QTest::newRow("quote mark") << "name '" << "name '";
    QTest::newRow("slash is above stop") << "a/" << "a/.";
    QTest::newRow("double-byte character") << QStringLiteral("通道") << QStringLiteral("通道.");
    QTest::newRow("empty") << QString() << QString();
}

void TestHexText::fullStopRule()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(WithFullStop(message), shown);
}

QTEST_GUILESS_MAIN(TestHexText)
#include "tst_hextext.moc"
