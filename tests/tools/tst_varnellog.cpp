// The varnel-log program end to end: varnel-sim on a pseudo-terminal, the
// program reading it into a CSV file. Usage errors exit 2, --count ends with
// exactly that many packets, and a device that goes away and comes back on
// the same path loses nothing the port read; SIGTERM ends with a summary
// and 0. The names the window's Port list shows ("Demo", a published
// simulator) open as they do there.
#include "../CsvReadBack.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

namespace {

const QString Sim = QStringLiteral(VARNEL_SIM_PATH);
const QString Log = QStringLiteral(VARNEL_LOG_PATH);
// In milliseconds. The waits return as soon as their condition holds, so only a failing run takes
// this long.
constexpr int Ceiling = 30000;

// Returns the first line the simulator prints, or an empty string when it does not start or prints
// nothing; callers check for that. Later lines stay in the process buffer for the caller.
QString startSim(QProcess &sim, const QStringList &args)
{
    sim.start(Sim, args);
    if (!sim.waitForStarted(Ceiling) || !sim.waitForReadyRead(Ceiling))
        return {};
    // waitForReadyRead may return with only part of a line, so this goes on until a line end is
    // in. A timeout or an exit also ends the loop.
    while (!sim.canReadLine() && sim.waitForReadyRead(Ceiling)) {
    }
    return QString::fromLocal8Bit(sim.readLine()).trimmed();
}

// Empty for no match and for several alike, so a run that wrote a second file fails just like one
// that wrote none.
QString onlyFile(const QString &dir, const QString &pattern)
{
    const QStringList files = QDir(dir).entryList({pattern}, QDir::Files);
    return files.size() == 1 ? dir + u'/' + files[0] : QString();
}

} // namespace

class TestVarnelLog : public QObject {
    Q_OBJECT
private slots:
    void usageErrorsExit2_data();
    void usageErrorsExit2();
    void countEndsWithThatManyPackets();
    void opensNamesOfThePortList_data();
    void opensNamesOfThePortList();
    void deviceComesBackAndSigtermSummarises();
};

void TestVarnelLog::usageErrorsExit2_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no port") << QStringList{"--csv", "x"} << "--port DEVICE is missing";
    QTest::newRow("bad qos") << QStringList{"--port", "/dev/null", "--mqtt", "mqtt://h", "--qos", "2"} << "--qos";
}

void TestVarnelLog::usageErrorsExit2()
{
    QFETCH(QStringList, args);
    QFETCH(QString, reason);
    QProcess log;
    log.start(Log, args);
    QVERIFY(log.waitForFinished(Ceiling));
    QCOMPARE(log.exitCode(), 2);
    QVERIFY(QString::fromLocal8Bit(log.readAllStandardError()).contains(reason));
    QVERIFY(log.readAllStandardOutput().isEmpty());
}

void TestVarnelLog::countEndsWithThatManyPackets()
{
    QTemporaryDir dir;
    QProcess sim;
    const QString device = startSim(sim, {"--no-publish", "--unpaced"});
    QVERIFY(!device.isEmpty());
    QProcess log;
    log.setWorkingDirectory(dir.path());
    // The CSV name is relative, so the file lands in the temporary working directory, under a name
    // that matches run-*.csv rather than as run.csv itself.
    log.start(Log, {"--port", device, "--csv", "run.csv", "--count", "5000", "--quiet"});
    QVERIFY(log.waitForFinished(Ceiling));
    const QString err = QString::fromLocal8Bit(log.readAllStandardError());
    QVERIFY2(log.exitCode() == 0, qPrintable(err));
    QVERIFY2(err.contains("5000 packets"), qPrintable(err));
    const CsvLines csv = ReadCsvLines(onlyFile(dir.path(), "run-*.csv"));
    QVERIFY(csv.wellFormed && csv.endsWithLf);
    QCOMPARE(csv.rows.size(), 5000);
    // With 5000 rows, row i holding number i means 0 to 4999 without a gap, a repeat or a swap.
    for (int i = 0; i < csv.rows.size(); ++i)
        QCOMPARE(csv.rows[i].number, quint64(i));
    sim.kill();
    sim.waitForFinished(Ceiling);
}

void TestVarnelLog::opensNamesOfThePortList_data()
{
    QTest::addColumn<QString>("name"); // empty: the simulator's published path
    QTest::newRow("Demo") << "Demo";
    // The path lies in a temporary directory made by the test itself, so the test fills it in
    // later.
    QTest::newRow("published path") << QString();
    QTest::newRow("published name") << "sim0";
}

void TestVarnelLog::opensNamesOfThePortList()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    QTemporaryDir runtime; // the simulator publishes here, not in the user's own folder
    QVERIFY(QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Simulator and varnel-log get the same environment, so both use the same folder for published
    // devices.
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    QProcess sim;
    sim.setProcessEnvironment(env);
    // Demo needs no simulator: sim is not started then, and the kill and waitForFinished at the
    // end do nothing.
    if (name != QLatin1String("Demo")) {
        QVERIFY(!startSim(sim, {"--baud", "921600"}).isEmpty());
        // startSim took only the first line. The second ends with the published path, which
        // section() takes as the text after the last space.
        while (!sim.canReadLine() && sim.waitForReadyRead(Ceiling)) {
        }
        const QString listed = QString::fromLocal8Bit(sim.readLine()).trimmed().section(u' ', -1);
        QCOMPARE(listed, runtime.path() + "/varnel-ports/sim0");
        if (name.isEmpty())
            name = listed;
    }
    QProcess log;
    log.setProcessEnvironment(env);
    log.setWorkingDirectory(dir.path());
    log.start(Log, {"--port", name, "--baud", "921600", "--csv", "run", "--count", "2000", "--quiet"});
    QVERIFY(log.waitForFinished(Ceiling));
    const QString err = QString::fromLocal8Bit(log.readAllStandardError());
    QVERIFY2(log.exitCode() == 0, qPrintable(err));
    const CsvLines csv = ReadCsvLines(onlyFile(dir.path(), "run-*.csv"));
    QVERIFY(csv.wellFormed && csv.endsWithLf);
    QCOMPARE(csv.rows.size(), 2000);
    for (int i = 0; i < csv.rows.size(); ++i)
        QCOMPARE(csv.rows[i].number, quint64(i));
    sim.kill();
    sim.waitForFinished(Ceiling);
}

void TestVarnelLog::deviceComesBackAndSigtermSummarises()
{
    QTemporaryDir dir;
    const QString link = dir.filePath("board");
    QProcess sim;
    // The link is a path that outlives one simulator: the second one puts its own pseudo-terminal
    // behind the same name, as a board does when it is plugged in again.
    QVERIFY(!startSim(sim, {"--no-publish", "--baud", "921600", "--link", link}).isEmpty());
    QProcess log;
    log.setWorkingDirectory(dir.path());
    log.start(Log, {"--port", link, "--csv", "run", "--quiet"});
    QVERIFY(log.waitForStarted(Ceiling));
    QByteArray err;
    QString csvName;
    // The macro evaluates its expression again on each try, so the assignment leaves the found
    // name in csvName.
    QTRY_VERIFY_WITH_TIMEOUT(!(csvName = onlyFile(dir.path(), "run-*.csv")).isEmpty(), Ceiling);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(csvName).size() > 20'000, Ceiling);

    // Unplugged: one line, and the run goes on.
    sim.terminate();
    // The first simulator must be gone before the second one starts, because both use the same
    // link path.
    QVERIFY(sim.waitForFinished(Ceiling));
    // Each read empties the process buffer, so the text is collected in err and the checks at the
    // end see the whole run.
    QTRY_VERIFY_WITH_TIMEOUT((err += log.readAllStandardError()).contains("went away"), Ceiling);
    const qint64 before = QFileInfo(csvName).size();

    QProcess again;
    QVERIFY(!startSim(again, {"--no-publish", "--baud", "921600", "--link", link}).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT((err += log.readAllStandardError()).contains("is back"), Ceiling);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(csvName).size() > before + 20'000, Ceiling);

    ::kill(pid_t(log.processId()), SIGTERM);
    QVERIFY(log.waitForFinished(Ceiling));
    err += log.readAllStandardError();
    // NormalExit tells a program that handled SIGTERM and returned 0 from one that the signal
    // killed.
    QVERIFY2(log.exitCode() == 0 && log.exitStatus() == QProcess::NormalExit, err.constData());
    QVERIFY2(err.contains(" packets, ") && err.contains(csvName.toUtf8()), err.constData());
    // One outage must give one message, however long it lasts.
    QCOMPARE(err.count("went away"), 1);

    // Numbers run on across the gap; the file is whole.
    const CsvLines csv = ReadCsvLines(csvName);
    QVERIFY(csv.wellFormed && csv.endsWithLf);
    QVERIFY(csv.rows.size() > 1000);
    for (int i = 0; i < csv.rows.size(); ++i)
        QCOMPARE(csv.rows[i].number, quint64(i));
    again.kill();
    again.waitForFinished(Ceiling);
}

QTEST_GUILESS_MAIN(TestVarnelLog)
#include "tst_varnellog.moc"
