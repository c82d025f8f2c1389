/*
 * Runs the simulator as a child process and checks what it prints, what it sends through its
 * pseudo-terminal and how it exits. Most tests start it with startSim, which returns the device
 * path, open that path or a link to it as a serial port, read the bytes they expect and close the
 * port. Closing comes before waiting for the exit, because the simulator keeps its device until
 * the reader has gone. Expected packets are built here with PacketGenerator from the same seed or
 * samples the simulator gets. The tests share one temporary runtime directory, set up before the
 * first of them, for published devices.
 */
#include "ComPortList.h"
#include "BoardPacket.h"
#include "SampleScale.h"
#include "PacketGenerator.h"
#include "ReplaySource.h"
#include "VirtualPorts.h"

#include <QFile>
#include <charconv>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString Sim = QStringLiteral(VARNEL_SIM_PATH);

// Starts the simulator and returns the device path it prints first.
QString startSim(QProcess &sim, const QStringList &args)
{
    sim.start(Sim, args);
    if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(5000))
        return {};
    // The first output may be only part of a line. A timeout or an early exit ends the loop too,
    // and readLine then returns whatever has come.
    while (!sim.canReadLine() && sim.waitForReadyRead(2000)) {
    }
    return QString::fromLocal8Bit(sim.readLine()).trimmed();
}

// Reads until done(got) holds; the timeout only ends a test that fails.
template <typename Done>
QByteArray readUntil(QSerialPort &port, Done done)
{
    QByteArray got;
    // Bytes already buffered are taken first, because waitForReadyRead only reports new ones and
    // would otherwise wait its full 10 seconds for nothing. done sees all bytes so far, not just
    // the latest piece.
    while (!done(got) && (port.bytesAvailable() > 0 || port.waitForReadyRead(10000)))
        got += port.readAll();
    return got;
}

// May return more than want bytes, since readUntil takes whatever is available. Callers compare
// the size or content, so surplus bytes make them fail.
QByteArray readBytes(QSerialPort &port, qsizetype want)
{
    return readUntil(port, [want](const QByteArray &got) { return got.size() >= want; });
}

// The byte count of the simulator's closing "sent ..." line.
qint64 sentBytes(const QString &out)
{
    // The packet count is optional in the pattern: "sent 3000 packets, 84000 bytes" and "sent
    // 84000 bytes" both give 84000. Without such a line the result is -1, which no real size
    // equals.
    const auto m = QRegularExpression(QStringLiteral("sent (?:\\d+ packets, )?(\\d+) bytes")).match(out);
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

} // namespace

class TestVarnelSim : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void feedsAPortThroughItsLink();
    void publishesItselfInThePortList();
    void countsFaults();
    void rejectsBadOptions_data();
    void rejectsBadOptions();
    void neverReplacesAFile();
    void replaysACaptureByteForByte();
    void replaysACsvRecordingAsPackets();
    void replayStopsAtABadLine_data();
    void replayStopsAtABadLine();

private:
    // Lives as long as the test object, so the directory outlasts every simulator the tests start
    // and is removed after the last test.
    QTemporaryDir m_runtime;
};

void TestVarnelSim::initTestCase()
{
    // The simulators started here publish their devices in a runtime
    // directory of this test's own, not the user's.
    QVERIFY(m_runtime.isValid());
    // Child processes inherit this variable, so it has to be set before the first simulator
    // starts. VirtualPortDir() then gives the tests the same folder the simulators publish in.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
}

void TestVarnelSim::publishesItselfInThePortList()
{
    QProcess sim;
    const QString path = startSim(sim, {"--count", "10"});
    QVERIFY(path.startsWith(QStringLiteral("/dev/")));
    // startSim consumed the device path, the first line; the line naming the published link
    // follows it.
    while (!sim.canReadLine() && sim.waitForReadyRead(2000)) {
    }
    const QString listed = QString::fromLocal8Bit(sim.readLine()).trimmed();
    const QString published = VirtualPortDir() + QStringLiteral("/sim0");
    QCOMPARE(listed, QStringLiteral("listed in Varnel's Port list as ") + published);
    QCOMPARE(QFileInfo(published).symLinkTarget(), path);
    QVERIFY(EnumComPorts().contains(published));

    // A second simulator takes the next name.
    QProcess second;
    // The first simulator is still running and holds sim0. The device path is not needed here, but
    // startSim must take that line so that the next one read is the published name.
    startSim(second, {"--count", "10"});
    while (!second.canReadLine() && second.waitForReadyRead(2000)) {
    }
    QVERIFY(QString::fromLocal8Bit(second.readLine()).endsWith(QStringLiteral("/sim1\n")));

    // Reading the packets through the published path ends both runs, and each
    // takes its link away.
    for (QProcess *p : {&sim, &second}) {
        const QString link = p == &sim ? published : VirtualPortDir() + QStringLiteral("/sim1");
        QSerialPort port(link);
        QVERIFY(port.open(QIODevice::ReadWrite));
        // Ten packets of 28 bytes each.
        QCOMPARE(readBytes(port, 280).size(), 280);
        port.close();
        QVERIFY(p->waitForFinished(10000));
        // isSymLink looks at the link itself. exists() follows it, and would also be false for a
        // link left behind with its device gone.
        QVERIFY(!QFileInfo(link).isSymLink());
    }
    QVERIFY(VirtualPorts().isEmpty());
}

void TestVarnelSim::feedsAPortThroughItsLink()
{
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("board"));
    QProcess sim;
    const QString path = startSim(sim, {"--link", link, "--baud", "921600", "--count", "3000",
                                        "--seed", "4", "--show-rx"});
    QVERIFY(path.startsWith(QStringLiteral("/dev/")));
    QCOMPARE(QFileInfo(link).symLinkTarget(), path);

    QSerialPort port(link);
    // Differs from the simulator's --baud on purpose of the check: a pseudo-terminal does not turn
    // the baud rate into a line speed, so the bytes must arrive unchanged.
    port.setBaudRate(115200);
    QVERIFY(port.open(QIODevice::ReadWrite));
    // These three bytes go the other way, to the simulator, which has to print them as "rx 55 AA
    // 0D" because of --show-rx.
    QCOMPARE(port.write("\x55\xAA\x0D", 3), 3);
    QVERIFY(port.waitForBytesWritten(1000));
    const QByteArray got = readBytes(port, 3000 * 28);

    // Seed 4 matches the --seed given above, so the stream can be rebuilt here byte for byte.
    const QByteArray expected = PacketGenerator(4).Packets(3000);
    QCOMPARE(got.size(), expected.size());
    QVERIFY(got == expected);

    port.close();
    QVERIFY(sim.waitForFinished(5000));
    QCOMPARE(sim.exitCode(), 0);
    const QString out = QString::fromLocal8Bit(sim.readAllStandardOutput());
    QVERIFY2(out.contains(QStringLiteral("rx 55 AA 0D\n")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("sent 3000 packets, 84000 bytes")), qPrintable(out));
    // Both checks are needed: exists() follows the link and misses one that dangles, which
    // isSymLink() finds.
    QVERIFY(!QFileInfo::exists(link) && !QFileInfo(link).isSymLink());
}

void TestVarnelSim::countsFaults()
{
    QProcess sim;
    const QString path = startSim(sim, {"--unpaced", "--count", "2000", "--fault-rate", "0.5",
                                        "--faults", "noise", "--seed", "3"});
    QSerialPort port(path);
    QVERIFY(port.open(QIODevice::ReadOnly));
    // The device stays until the reader closes it, so nothing is lost at the
    // end: the reader stops once the 2000th packet is in, whole.
    const QByteArray got = readUntil(port, [](const QByteArray &got) {
        // 'U' is 0x55 and stands here for the start of a packet. The test depends on this seed's
        // payload and noise holding no other 0x55, or the count would run past 2000. The second
        // condition waits for all 28 bytes of the last packet.
        return got.count('U') == 2000 && got.size() - got.lastIndexOf('U') >= 28;
    });
    port.close();
    QVERIFY(sim.waitForFinished(5000));
    QCOMPARE(sim.exitCode(), 0);
    const QString out = QString::fromLocal8Bit(sim.readAllStandardOutput());
    // About half the packets carry a burst of 1..48 noise bytes in front.
    const QRegularExpression sent(QStringLiteral("sent 2000 packets, (\\d+) bytes; faults: (\\d+) noise "
                                                 "bursts, 0 dropped bytes, 0 short frames"));
    const auto m = sent.match(out);
    QVERIFY2(m.hasMatch(), qPrintable(out));
    QCOMPARE(got.size(), m.captured(1).toLongLong());
    const int bursts = m.captured(2).toInt();
    // 2000 packets at a rate of 0.5 give about 1000 bursts with a standard deviation near 22, so
    // the limits leave more than six deviations on each side.
    QVERIFY(bursts > 850 && bursts < 1150);
    QCOMPARE(got.count('U'), 2000);
}

void TestVarnelSim::rejectsBadOptions_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("zero baud") << QStringList{"--baud", "0"} << "--baud needs a whole number";
    QTest::newRow("words for a count") << QStringList{"--count", "many"} << "--count needs a whole number";
    QTest::newRow("rate above one") << QStringList{"--fault-rate", "1.5"} << "--fault-rate needs a number";
    // One known name and one unknown: the message must pick out the unknown one.
    QTest::newRow("unknown fault") << QStringList{"--faults", "noise,fire"} << "unknown fault 'fire'";
    QTest::newRow("two pacings") << QStringList{"--unpaced", "--baud", "9600"} << "exclude each other";
    QTest::newRow("stray argument") << QStringList{"/dev/ttyS0"} << "unexpected argument";
    QTest::newRow("replay of nothing") << QStringList{"--replay", "/nonexistent/r.bin"}
                                       << "Cannot open file \"/nonexistent/r.bin\"";
    QTest::newRow("tone unpaced") << QStringList{"--unpaced", "--tone", "50"} << "--tone needs a paced stream";
    QTest::newRow("tone following") << QStringList{"--follow", "--tone", "50"} << "--tone needs a paced stream";
    // The first --tone is well formed, so the row also shows that a repeated option has each of
    // its values checked.
    QTest::newRow("bad tone") << QStringList{"--tone", "50", "--tone", "50@9"} << "--tone needs HZ[:VOLTS][@CHANNEL]";
    // /dev/null exists, so this row and the next cannot fail merely because the replay file is
    // missing.
    QTest::newRow("tone on a replay") << QStringList{"--replay", "/dev/null", "--tone", "50"}
                                      << "--tone does not apply";
    QTest::newRow("replay with faults") << QStringList{"--replay", "/dev/null", "--fault-rate", "0.1"}
                                        << "--fault-rate does not apply";
}

void TestVarnelSim::rejectsBadOptions()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QProcess sim;
    sim.start(Sim, args);
    // A simulator that accepted the arguments would hold its device and wait for a reader, and
    // this wait would time out.
    QVERIFY(sim.waitForFinished(5000));
    QCOMPARE(sim.exitCode(), 2);
    QVERIFY(sim.readAllStandardOutput().isEmpty()); // no device was made
    QVERIFY(QString::fromLocal8Bit(sim.readAllStandardError()).contains(message));
}

void TestVarnelSim::neverReplacesAFile()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("notes"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("keep me");
    f.close();
    QProcess sim;
    sim.start(Sim, {"--link", file});
    QVERIFY(sim.waitForFinished(5000));
    QCOMPARE(sim.exitCode(), 2);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("keep me"));
}

namespace {

// The file is closed, and so flushed, when f goes out of scope, before the simulator is started on
// the returned path. The path comes back even if writing failed; the simulator then cannot replay
// what the test expects.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return path;
}

// What the simulator sends, read until the expected bytes are in; then the
// reader closes the device and the simulator ends. It must have sent no more
// than that: its closing line counts what it sent.
QByteArray replayed(QProcess &sim, const QStringList &args, qsizetype expected, QString *out = nullptr)
{
    const QString path = startSim(sim, args);
    QSerialPort port(path);
    if (!port.open(QIODevice::ReadOnly))
        return {};
    QByteArray got = readBytes(port, expected);
    port.close();
    sim.waitForFinished(5000);
    // Holds what followed the device path, because startSim already took that line.
    const QString printed = QString::fromLocal8Bit(sim.readAllStandardOutput());
    if (out)
        *out = printed;
    const qint64 sent = sentBytes(printed);
    // A different count, or -1 for a missing closing line, is appended as text. Callers comparing
    // either content or size then fail, and a content comparison shows the number.
    if (sent != got.size())
        got += QByteArray("; the simulator sent ") + QByteArray::number(sent);
    return got;
}

} // namespace

void TestVarnelSim::replaysACaptureByteForByte()
{
    // Noise, a packet, half a packet, every byte value: a capture holds it all.
    QByteArray capture;
    PacketGenerator gen(2);
    char packet[PacketGenerator::PacketBytes];
    for (int n = 0; n < 500; ++n) {
        gen.WritePacket(n, packet);
        // Packets 3, 10, 17 and so on are cut to 13 bytes, 71 of the 500.
        capture += QByteArray(packet, n % 7 == 3 ? 13 : PacketGenerator::PacketBytes);
        // Ten times all 256 byte values, control characters included, which a terminal not in raw
        // mode would act on or translate. With the packets the capture has 429 * 28 + 71 * 13 +
        // 2560 = 15495 bytes.
        if (n % 50 == 0)
            for (int b = 0; b < 256; ++b)
                capture += char(b);
    }
    QTemporaryDir dir;
    QProcess sim;
    QCOMPARE(replayed(sim, {"--replay", writeFile(dir, "r.bin", capture), "--unpaced", "--no-publish"},
                      capture.size()),
             capture);
    QCOMPARE(sim.exitCode(), 0);
}

void TestVarnelSim::replaysACsvRecordingAsPackets()
{
    // The board's samples as a recording holds them; a blank last line and
    // CR LF ends are read too.
    PacketGenerator gen(5);
    QByteArray csv = "time_s,packet,a,b,c,d,e,f,g,h\n";
    QByteArray expected;
    char packet[PacketGenerator::PacketBytes];
    for (int n = 0; n < 300; ++n) {
        csv += QByteArray::number(n * 0.001, 'f', 6) + ',' + QByteArray::number(n);
        for (int k = 0; k < 8; ++k) {
            char text[32];
            const float v = ScaleSample(gen.Sample(k, n));
            // to_chars without a precision writes the shortest text that reads back as the same
            // float, so no value is altered on its way through the file. It adds no terminating
            // zero, hence the length from the returned pointer.
            csv += ',' + QByteArray(text, std::to_chars(text, text + sizeof text, v).ptr - text);
        }
        // Even packets end in LF and odd ones in CR LF, mixed within one file.
        csv += n % 2 ? "\r\n" : "\n";
        gen.WritePacket(n, packet);
        expected += QByteArray(packet, PacketGenerator::PacketBytes);
    }
    csv += "\n";
    QTemporaryDir dir;
    QProcess sim;
    QString out;
    QCOMPARE(replayed(sim, {"--replay", writeFile(dir, "r.csv", csv), "--baud", "1000000", "--no-publish"},
                      expected.size(), &out),
             expected);
    QCOMPARE(sim.exitCode(), 0);
    QVERIFY2(out.contains("sent 300 packets, 8400 bytes"), qPrintable(out));
}

void TestVarnelSim::replayStopsAtABadLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("a word") << QByteArray("0.1,1,0,0,0,zero,0,0,0,0");
    // A line needs ten fields. This one has nine and the next eleven, while the empty value after
    // them keeps the count at ten and is wrong only in its content.
    QTest::newRow("a field short") << QByteArray("0.1,1,0,0,0,0,0,0,0");
    QTest::newRow("a field more") << QByteArray("0.1,1,0,0,0,0,0,0,0,0,0");
    QTest::newRow("an empty value") << QByteArray("0.1,1,0,0,0,0,0,0,0,");
    // Common number parsers accept "nan", so this needs a check beyond whether the text parses.
    QTest::newRow("not a number") << QByteArray("0.1,1,0,0,0,0,0,0,0,nan");
}

void TestVarnelSim::replayStopsAtABadLine()
{
    QFETCH(QByteArray, line);
    const QByteArray good = "0,0,0,0,0,0,0,0,0,0\n";
    QTemporaryDir dir;
    const QString file = writeFile(dir, "r.csv", "time_s,packet,a,b,c,d,e,f,g,h\n" + good + good + line + "\n" + good);
    QProcess sim;
    // The two packets before the bad line still arrive, 56 bytes. A third would change the
    // simulator's own count and, through replayed(), the size compared here.
    QCOMPARE(replayed(sim, {"--replay", file, "--unpaced", "--no-publish"}, 2 * PacketGenerator::PacketBytes).size(),
             2 * PacketGenerator::PacketBytes);
    // 1 is a failure during the run; rejected options exit with 2.
    QCOMPARE(sim.exitCode(), 1);
    const QString err = QString::fromLocal8Bit(sim.readAllStandardError());
    QVERIFY2(err.contains(QStringLiteral("line 4 is not a packet (time, number and eight values): ")
                          + QString::fromLatin1(line)), qPrintable(err));
}

QTEST_GUILESS_MAIN(TestVarnelSim)
#include "tst_varnelsim.moc"
