// varnel-log's command line: good lines give the options meant, bad ones a
// reason that names what is wrong.
#include "LogCommandLine.h"

#include <QTest>

namespace {

// The parsed options in one line, for the table to compare.
QString summary(const LogOptions &o)
{
    // Device and line settings are in the text on each call; the parts below join only when their
    // option is set. A row that expects nothing more therefore also proves that those options kept
    // their defaults.
    QStringList parts = {o.device, LineSettingsText(o)};
    if (!o.csvName.isEmpty())
        parts << "csv=" + o.csvName;
    if (!o.rawName.isEmpty())
        parts << "raw=" + o.rawName;
    // One limit is enough to show both, and the other then reads 0: --rotate-size 1M alone gives
    // "rotate=1048576/0s". Nanoseconds are cut to whole seconds.
    if (o.rotation.maxBytes || o.rotation.maxNs)
        parts << QStringLiteral("rotate=%1/%2s").arg(o.rotation.maxBytes).arg(o.rotation.maxNs / 1'000'000'000);
    // These five parts come together, so a row with --mqtt alone pins the default topic, QoS,
    // format and queue size.
    if (o.mqtt)
        parts << o.broker.Text() << o.topicPrefix << QStringLiteral("qos%1").arg(o.qos)
              << (o.format == PublishFormat::Json ? "json" : "influx") << QString::number(o.queueBytes);
    if (!o.mqttUser.isEmpty())
        parts << "user=" + o.mqttUser;
    // This stands outside the mqtt block because a password file is accepted without --mqtt, which
    // one row relies on.
    if (!o.passwordFile.isEmpty())
        parts << "pwfile=" + o.passwordFile;
    if (!o.caFile.isEmpty() || !o.certFile.isEmpty())
        parts << "tls=" + o.caFile + "," + o.certFile + "," + o.keyFile;
    if (o.durationNs)
        parts << QStringLiteral("for %1s").arg(o.durationNs / 1'000'000'000);
    if (o.count)
        parts << QStringLiteral("count=%1").arg(o.count);
    if (o.quiet)
        parts << "quiet";
    if (o.noReconnect)
        parts << "no-reconnect";
    // The rows compare the whole text, so the order of the checks above is the order of words a
    // row must expect.
    return parts.join(u' ');
}

} // namespace

// Qt Test runs each slot once per row of the slot with the same name plus _data, so a new case
// usually needs only a new row.
class TestLogCommandLine : public QObject {
    Q_OBJECT
private slots:
    void parses_data();
    void parses();
    void sizesAndDurations_data();
    void sizesAndDurations();
    void passwordInTheClear_data();
    void passwordInTheClear();
    void channelTitlesAndUnits();
};

void TestLogCommandLine::parses_data()
{
    QTest::addColumn<QString>("line");
    // A good line's result is compared whole, a bad line's only as a part of the error. A bad line
    // that was accepted would fail, as its summary is not that part.
    QTest::addColumn<QString>("result");  // the summary, or the error's telling part
    // Empty means that no warning may come, not that warnings are ignored.
    QTest::addColumn<QString>("warning"); // a part of the one warning, if any

    // The trailing space lets options be appended directly. The line is later split at spaces, so
    // no value in this table can contain one.
    const QString p = "--port /dev/ttyUSB0 ";
    // Good lines.
    QTest::newRow("csv") << p + "--csv run" << "/dev/ttyUSB0 115200 8N1, no flow control csv=run" << "";
    QTest::newRow("line settings") << "--port /dev/ttyS1 --baud 3000000 --data-bits 7 --parity even --stop-bits 2 "
                                      "--flow rtscts --raw cap"
                                   << "/dev/ttyS1 3000000 7E2, RTS/CTS raw=cap" << "";
    // Options joined to their values by = must parse like the separated form used in the other
    // rows.
    QTest::newRow("1.5 stop bits, xonxoff") << p + "--data-bits=5 --stop-bits=1.5 --flow=xonxoff --parity=space --csv=-"
                                            << "/dev/ttyUSB0 115200 5S1.5, XON/XOFF csv=-" << "";
    // 1M is 1024 * 1024 = 1048576 bytes. The line is accepted because the raw file can rotate, but
    // standard output cannot, hence the only warning this table expects.
    QTest::newRow("stdout and a rotated raw file") << p + "--csv - --raw cap --rotate-size 1M"
                                                   << "/dev/ttyUSB0 115200 8N1, no flow control csv=- raw=cap "
                                                      "rotate=1048576/0s"
                                                   << "never rotated";
    // With no --topic the prefix is built from the host name handed to the parser and the last
    // part of the device path. The port becomes 1883 and the queue 64 * 1048576 = 67108864 bytes.
    QTest::newRow("mqtt defaults")
        << "--port /dev/serial/by-id/usb-FTDI_A1-if00 --mqtt mqtt://localhost"
        << "/dev/serial/by-id/usb-FTDI_A1-if00 115200 8N1, no flow control mqtt://localhost:1883 "
           "varnel/lab-pc/usb-FTDI_A1-if00 qos1 json 67108864"
        << "";
    QTest::newRow("mqtt everything")
        << p + "--mqtt mqtts://broker.lab:8884 --mqtt-user logger --mqtt-password-file /run/pw --cafile ca.pem "
               "--certfile me.pem --keyfile me.key --topic lab/b1 --qos 0 --format influx --mqtt-queue 16M"
        << "/dev/ttyUSB0 115200 8N1, no flow control mqtts://broker.lab:8884 lab/b1 qos0 influx 16777216 "
           "user=logger pwfile=/run/pw tls=ca.pem,me.pem,me.key"
        << "";
    // 100M is 100 * 1048576 = 104857600 bytes, 15m is 15 * 60 = 900 seconds and 1d is 86400
    // seconds.
    QTest::newRow("rotation and limits")
        << p + "--csv run.csv --raw run.bin --rotate-size 100M --rotate-time 15m --duration 1d --count 5 --quiet "
               "--no-reconnect"
        << "/dev/ttyUSB0 115200 8N1, no flow control csv=run.csv raw=run.bin rotate=104857600/900s for 86400s "
           "count=5 quiet no-reconnect"
        << "";
    // Parsing gives no warning here: that is left to ClearPasswordWarning, which is handed the
    // password itself and is tested in passwordInTheClear.
    QTest::newRow("password in the clear to another host")
        << p + "--mqtt mqtt://broker.lab --mqtt-password-file pw"
        << "/dev/ttyUSB0 115200 8N1, no flow control mqtt://broker.lab:1883 varnel/lab-pc/ttyUSB0 qos1 json "
           "67108864 pwfile=pw"
        << "";
    QTest::newRow("password file without mqtt") << p + "--csv a --mqtt-password-file /run/creds/pw"
                                                << "/dev/ttyUSB0 115200 8N1, no flow control csv=a pwfile=/run/creds/pw"
                                                << "";
    QTest::newRow("password over loopback") << p + "--mqtt mqtt://127.0.0.1:1884 --mqtt-password-file pw --topic t"
                                            << "/dev/ttyUSB0 115200 8N1, no flow control mqtt://127.0.0.1:1884 t qos1 "
                                               "json 67108864 pwfile=pw"
                                            << "";
    // Help lifts the need for a port and an output. The result is empty because parses() puts an
    // empty text in place of the summary when help is set.
    QTest::newRow("help alone") << "--help" << "" << "";

    // Usage errors.
    QTest::newRow("no port") << "--csv run" << "--port DEVICE is missing" << "";
    QTest::newRow("no output") << p << "nothing to write" << "";
    QTest::newRow("unknown option") << p + "--csv run --verbose" << "unknown option --verbose" << "";
    QTest::newRow("stray argument") << p + "--csv run extra" << "unexpected argument \"extra\"" << "";
    QTest::newRow("missing value") << p + "--csv" << "--csv needs a value" << "";
    QTest::newRow("twice") << p + "--csv a --csv b" << "--csv is given twice" << "";
    // A number out of range and a text that is no number get the same kind of error, quoting the
    // option and the value.
    QTest::newRow("baud low") << p + "--csv a --baud 49" << "--baud \"49\"" << "";
    QTest::newRow("baud text") << p + "--csv a --baud fast" << "--baud \"fast\"" << "";
    QTest::newRow("data bits 9") << p + "--csv a --data-bits 9" << "--data-bits \"9\"" << "";
    QTest::newRow("parity") << p + "--csv a --parity N" << "--parity \"N\"" << "";
    QTest::newRow("stop bits") << p + "--csv a --stop-bits 3" << "--stop-bits \"3\"" << "";
    QTest::newRow("flow") << p + "--csv a --flow hardware" << "--flow \"hardware\"" << "";
    // Neither a bare extension nor a path ending in a slash leaves a file name to build on.
    QTest::newRow("csv only an extension") << p + "--csv .csv" << "--csv needs a name" << "";
    QTest::newRow("csv a folder") << p + "--csv logs/" << "--csv needs a name" << "";
    QTest::newRow("raw to stdout") << p + "--raw -" << "only --csv writes to standard output" << "";
    QTest::newRow("bad url") << p + "--mqtt tcp://h" << "--mqtt \"tcp://h\": the address must start" << "";
    // The option must be answered with its own reason, not as an unknown option.
    QTest::newRow("password on the command line") << p + "--mqtt mqtt://h --mqtt-password hunter2"
                                                   << "never given on the command line" << "";
    QTest::newRow("wildcard +") << p + "--mqtt mqtt://h --topic lab/+/x" << "--topic \"lab/+/x\"" << "";
    QTest::newRow("wildcard #") << p + "--mqtt mqtt://h --topic lab/#" << "wildcards" << "";
    QTest::newRow("qos 2") << p + "--mqtt mqtt://h --qos 2" << "--qos \"2\" is not 0 or 1" << "";
    QTest::newRow("format") << p + "--mqtt mqtt://h --format csv" << "--format \"csv\"" << "";
    // 10K is a well-formed size, 10240 bytes, so it is the amount that is refused here and not the
    // spelling.
    QTest::newRow("queue tiny") << p + "--mqtt mqtt://h --mqtt-queue 10K" << "--mqtt-queue \"10K\"" << "";
    QTest::newRow("mqtt option without mqtt") << p + "--csv a --qos 0" << "--qos needs --mqtt" << "";
    QTest::newRow("cafile without tls") << p + "--mqtt mqtt://h --cafile ca.pem" << "--cafile needs an mqtts://" << "";
    QTest::newRow("cert without key") << p + "--mqtt mqtts://h --certfile me.pem" << "go together" << "";
    QTest::newRow("rotate size unit") << p + "--csv a --rotate-size 10X" << "--rotate-size \"10X\"" << "";
    QTest::newRow("rotate time zero") << p + "--csv a --rotate-time 0s" << "--rotate-time \"0s\"" << "";
    // A broker is a valid output, but it has no file to rotate.
    QTest::newRow("rotation without a file") << p + "--mqtt mqtt://h --rotate-time 1h" << "need a file output" << "";
    QTest::newRow("duration") << p + "--csv a --duration 5w" << "--duration \"5w\"" << "";
    QTest::newRow("count zero") << p + "--csv a --count 0" << "--count \"0\"" << "";
    // The word after --count is taken as its value even with a leading dash, so the error names
    // --count and not an unknown option.
    QTest::newRow("count negative") << p + "--csv a --count -3" << "--count \"-3\"" << "";
    QTest::newRow("flag with a value") << p + "--csv a --quiet=yes" << "--quiet takes no value" << "";
}

void TestLogCommandLine::parses()
{
    QFETCH(QString, line);
    QFETCH(QString, result);
    QFETCH(QString, warning);
    // Skipping empty parts drops the space at the end of the port prefix; otherwise the "no
    // output" row would pass an empty argument. The host name shows up in the default topics.
    const LogCommandLine r = ParseLogCommandLine(line.split(u' ', Qt::SkipEmptyParts), "lab-pc");
    if (r.error.isEmpty()) {
        QCOMPARE(r.options.help ? QString() : summary(r.options), result);
    } else {
        QVERIFY2(r.error.contains(result), qPrintable(r.error));
        // Every text contains the empty text, so the check above would pass for the help row if it
        // began to fail. This one catches that.
        QVERIFY(!result.isEmpty());
    }
    if (warning.isEmpty()) {
        QCOMPARE(r.warnings, QStringList());
    } else {
        QCOMPARE(r.warnings.size(), 1);
        QVERIFY2(r.warnings[0].contains(warning), qPrintable(r.warnings[0]));
    }
}

void TestLogCommandLine::sizesAndDurations_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("bytes");
    // Both parsers get each text, and -1 in a column means that parser must refuse it.
    QTest::addColumn<qint64>("seconds");
    QTest::newRow("plain") << "4096" << qint64(4096) << qint64(4096);
    QTest::newRow("K") << "8K" << qint64(8192) << qint64(-1);
    // Only this unit is read by both parsers: 3 * 1048576 = 3145728 bytes, or 3 * 60 = 180
    // seconds.
    QTest::newRow("m") << "3m" << qint64(3 << 20) << qint64(180);
    // The first factor is made 64 bits wide because 2 * 2^30 does not fit a 32-bit int.
    QTest::newRow("G") << "2G" << qint64(2) * (1 << 30) << qint64(-1);
    QTest::newRow("s") << "30s" << qint64(-1) << qint64(30);
    QTest::newRow("h") << "2h" << qint64(-1) << qint64(7200);
    QTest::newRow("d") << "1d" << qint64(-1) << qint64(86400);
    QTest::newRow("empty") << "" << qint64(-1) << qint64(-1);
    QTest::newRow("unit only") << "M" << qint64(-1) << qint64(-1);
    QTest::newRow("fraction") << "1.5G" << qint64(-1) << qint64(-1);
    QTest::newRow("negative") << "-1" << qint64(-1) << qint64(-1);
    // The number fits 64 bits but not its product with 2^30, about 1.07e22 against a limit of
    // about 9.2e18. It must be refused, not wrapped.
    QTest::newRow("overflow") << "9999999999999G" << qint64(-1) << qint64(-1);
}

void TestLogCommandLine::sizesAndDurations()
{
    QFETCH(QString, text);
    QFETCH(qint64, bytes);
    QFETCH(qint64, seconds);
    QCOMPARE(ParseByteSize(text), bytes);
    // The refusal value must stay -1 and not be scaled to nanoseconds like a real duration.
    QCOMPARE(ParseDuration(text), seconds < 0 ? -1 : seconds * 1'000'000'000);
}

void TestLogCommandLine::passwordInTheClear_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<bool>("warned");
    // This row meets all the conditions for a warning; each row below takes one away: the
    // password, the unencrypted link or the remote host.
    QTest::newRow("plain to another host") << "mqtt://broker.lab" << QByteArray("pw") << true;
    QTest::newRow("no password") << "mqtt://broker.lab" << QByteArray() << false;
    QTest::newRow("tls") << "mqtts://broker.lab" << QByteArray("pw") << false;
    QTest::newRow("loopback") << "mqtt://localhost:1884" << QByteArray("pw") << false;
}

void TestLogCommandLine::passwordInTheClear()
{
    QFETCH(QString, url);
    QFETCH(QByteArray, password);
    QFETCH(bool, warned);
    const LogCommandLine r = ParseLogCommandLine({"--port", "/dev/ttyUSB0", "--mqtt", url}, "h");
    QVERIFY(r.error.isEmpty());
    const QString warning = ClearPasswordWarning(r.options, password);
    QCOMPARE(!warning.isEmpty(), warned);
    if (warned) {
        // The port is expected although the row's address has none. The host is fixed here, so a
        // second warned row with another host would fail.
        QVERIFY(warning.contains("mqtt://broker.lab:1883"));
        // The password in a warned row must not occur by chance in the warning's own words, or
        // this check fails.
        QVERIFY(!warning.contains(QString::fromLatin1(password))); // never printed
    }
}

void TestLogCommandLine::channelTitlesAndUnits()
{
    // The arguments are given as a list because these values contain spaces. --channel may be
    // repeated, while --csv may not, and both ways of attaching a value are used.
    const LogCommandLine r = ParseLogCommandLine(
        {"--port", "/dev/ttyUSB0", "--csv", "a", "--channel", "1=Force (N; gain=10; offset=-0.5)", "--channel=8=Load (left)",
         "--channel", "3=Temp (degC)"},
        "pc");
    QCOMPARE(r.error, QString());
    // Channels count from 1 on the command line and from 0 in the arrays, so --channel 8 fills
    // index 7.
    QCOMPARE(r.options.titles[0], QStringLiteral("Force"));
    QCOMPARE(r.options.units[0], (ChannelUnit{"N", 10, -0.5}));
    // Channel 2 was not given and keeps its default title and volts, even though channels on both
    // sides of it were set.
    QCOMPARE(r.options.titles[1], QStringLiteral("Channel2"));
    QVERIFY(r.options.units[1].IsVolts());
    // A unit without gain and offset gets 1 and 0.
    QCOMPARE(r.options.units[2], (ChannelUnit{"degC", 1, 0}));
    QCOMPARE(r.options.titles[7], QStringLiteral("Load"));
    // The text in parentheses becomes the unit even when it is an ordinary word, and it is cut
    // from the title.
    QCOMPARE(r.options.units[7].symbol, QStringLiteral("left"));
    // In turn: a number above 8, one below 1, no equals sign, an empty title and an empty number.
    for (const char *bad : {"9=x", "0=x", "x", "1=", "=x"}) {
        const LogCommandLine b = ParseLogCommandLine({"--port", "/dev/ttyUSB0", "--csv", "a", "--channel", bad}, "pc");
        QVERIFY2(b.error.contains("--channel"), bad);
    }
}

QTEST_GUILESS_MAIN(TestLogCommandLine)
#include "tst_logcommandline.moc"
