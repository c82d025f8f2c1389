// One varnel-log run's outputs: the summary names every file and count, a
// full disk ends one output with one line while the others go on, the last
// output failing ends the run, and a broker that refuses us is said once,
// naming the broker and the user and never the password.
#include "../MqttBroker.h"
#include "../SmallDisk.h"
#include "LogCommandLine.h"
#include "LogSession.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Milliseconds a wait may last at most. The QTRY macros return as soon as their condition holds,
// so only a failing test takes this long.
constexpr int Ceiling = 30000;

QList<DecodedPacket> packets(int count)
{
    QList<DecodedPacket> list;
    for (int n = 0; n < count; ++n) {
        DecodedPacket p;
        p.number = quint64(n);
        // Packets lie 2.5 ms apart, 400 a second, starting at the run start that setup() gives.
        // Packet 400 is thus stamped 2 s, one second into the run.
        p.timeNs = p.readTimeNs = 1'000'000'000 + qint64(n) * 2'500'000;
        for (int k = 0; k < 8; ++k)
            p.values[k] = float(n) * 0.01f + float(k);
        list << p;
    }
    return list;
}

// Builds the setup through the real command-line parser, so the tests use options a user could
// give. Arguments are split at spaces, so a path containing one would break up.
LogSession::Setup setup(const QString &args)
{
    LogSession::Setup s;
    const LogCommandLine line = ParseLogCommandLine(args.split(u' ', Qt::SkipEmptyParts), "lab-pc");
    // A bad line is a mistake in the test itself. QVERIFY cannot be used here, as it returns
    // without a value.
    if (!line.error.isEmpty())
        qFatal("%s", qPrintable(line.error));
    s.options = line.options;
    for (int k = 1; k <= 8; ++k)
        s.titles << QStringLiteral("Channel%1").arg(k);
    s.hostName = "lab-pc";
    s.runStartNs = 1'000'000'000;
    return s;
}

// Feeds the packets with their bytes (28 a packet) in reads of 50.
void feed(LogSession &session, const QList<DecodedPacket> &all)
{
    // The session takes bytes and packets separately, so the filler need not decode to the
    // packets. Only its length has to match, and 50 * 28 = 1400 bytes cover the largest read.
    const QByteArray bytes(50 * 28, 'U');
    for (qsizetype i = 0; i < all.size(); i += 50) {
        // The last read may be shorter, and a span must not reach past the end of the list.
        const auto part = std::span(all).subspan(i, std::min<qsizetype>(50, all.size() - i));
        session.AddBytes(QByteArrayView(bytes).first(qsizetype(part.size()) * 28), part.front().timeNs);
        session.AddPackets(part);
        session.Tick();
    }
}

} // namespace

class TestLogSession : public QObject {
    Q_OBJECT
private slots:
    void summaryNamesFilesAndCounts();
    void fullDiskEndsOneOutputThenTheRun();
    void refusedBrokerIsSaidOnce();
};

void TestLogSession::summaryNamesFilesAndCounts()
{
    QTemporaryDir dir;
    // Both outputs share one size limit. The raw bytes alone, 5000 * 28 = 140000, exceed two files
    // of 65536.
    LogSession session(setup("--port /dev/ttyUSB0 --csv " + dir.filePath("run") + " --raw " + dir.filePath("cap")
                             + " --rotate-size 64K"));
    // The spy is attached before anything is fed, so that no message can slip by uncounted.
    QSignalSpy messages(&session, &LogSession::message);
    feed(session, packets(5000));
    session.AddDiscards(3);
    QVERIFY2(session.ProgressLine(400).startsWith("packets 5000  400/s  discards 3  written "),
             qPrintable(session.ProgressLine(400)));
    // The folder is listed only after Stop, when the run's files are complete, and each one found
    // must appear in the summary.
    const QString summary = session.Stop();
    QVERIFY2(summary.startsWith("5000 packets, 3 discards, 140000 bytes read; files: "), qPrintable(summary));
    const QStringList files = QDir(dir.path()).entryList(QDir::Files);
    QVERIFY(files.size() > 4);
    for (const QString &f : files)
        QVERIFY2(summary.contains(dir.filePath(f)), qPrintable(f));
    // Stopping is not failing: both outputs still count as left.
    QCOMPARE(session.OutputsLeft(), 2);
    QCOMPARE(messages.count(), 0);
}

void TestLogSession::fullDiskEndsOneOutputThenTheRun()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("small"));
    // Declared after the temporary folder, the disk is destroyed before the folder that holds its
    // mount point.
    SmallDisk disk(dir.filePath("small"), "128k");
    if (!disk.Mounted())
        QSKIP("no right to mount a small disk");
    {
        // Only the CSV goes to the small disk; the raw file lies beside it on the ordinary one and
        // must survive.
        LogSession session(setup("--port /dev/ttyUSB0 --csv " + dir.filePath("small/run") + " --raw "
                                 + dir.filePath("cap")));
        QSignalSpy messages(&session, &LogSession::message);
        QSignalSpy ended(&session, &LogSession::noOutputLeft);
        feed(session, packets(10'000));
        QTRY_COMPARE_WITH_TIMEOUT(messages.count(), 1, Ceiling);
        const QString line = messages.at(0).at(0).toString();
        QVERIFY2(line.contains(dir.filePath("small/run-")) && line.contains("No space left on device")
                     && line.contains("the other outputs go on"),
                 qPrintable(line));
        QCOMPARE(session.OutputsLeft(), 1);
        session.Stop();
        // One output was still working, so neither its partner's failure nor the normal stop may
        // signal that none is left.
        QCOMPARE(ended.count(), 0);
        QCOMPARE(messages.count(), 1);
    }
    {
        // The small disk is full now: the only output fails at once.
        LogSession session(setup("--port /dev/ttyUSB0 --csv " + dir.filePath("small/again")));
        QSignalSpy ended(&session, &LogSession::noOutputLeft);
        feed(session, packets(2000));
        // With a single output, its failure is also the end of the run, so the signal must come
        // exactly once.
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, Ceiling);
        QCOMPARE(session.OutputsLeft(), 0);
    }
}

void TestLogSession::refusedBrokerIsSaidOnce()
{
    QVERIFY2(MqttBroker::Installed(), "mosquitto is missing: run tools/install-deps.sh");
    QTemporaryDir dir;
    QProcess passwd;
    // The password file is created with a password other than the one the session will use, so the
    // login is bound to be refused.
    passwd.start("mosquitto_passwd", {"-b", "-c", dir.filePath("passwd"), "board1", "right"});
    QVERIFY(passwd.waitForFinished(Ceiling) && passwd.exitCode() == 0);
    MqttBroker broker(dir.path());
    // Anonymous logins are turned off so that the broker really checks the user.
    broker.listenerConfig = QStringLiteral("allow_anonymous false\npassword_file %1\n").arg(dir.filePath("passwd"));
    QString why;
    QVERIFY2(broker.Start(&why), qPrintable(why));

    LogSession::Setup s = setup(QStringLiteral("--port /dev/ttyUSB0 --mqtt mqtt://127.0.0.1:%1 --mqtt-user board1")
                                    .arg(broker.Port()));
    // The password is set directly in the setup, so the test needs no password file for the
    // session.
    s.password = "wrong-secret";
    LogSession session(s);
    QSignalSpy failed(&session, &LogSession::publishFailed);
    QSignalSpy messages(&session, &LogSession::message);
    feed(session, packets(100));
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, Ceiling);
    const QString line = failed.at(0).at(0).toString();
    QVERIFY2(line.contains(QStringLiteral("mqtt://127.0.0.1:%1").arg(broker.Port())) && line.contains("board1")
                 && !line.contains("wrong-secret"),
             qPrintable(line));
    // The broker was the only output, so a refused login leaves none.
    QCOMPARE(session.OutputsLeft(), 0);
    session.Stop(Ceiling);
    // Stopping must not report the refusal a second time, nor may it also arrive as an ordinary
    // message.
    QCOMPARE(failed.count(), 1);
    QCOMPARE(messages.count(), 0);
}

QTEST_GUILESS_MAIN(TestLogSession)
#include "tst_logsession.moc"
