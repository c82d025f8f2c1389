// varnel-log's service template, man page and example options: systemd
// accepts the unit, it keeps the confinement it promises, man lays out the
// page, and the example's options are a valid command line.
#include "LogCommandLine.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString Unit = QStringLiteral(VARNEL_BUILD_DIR "/packaging/varnel-log@.service");

QString readText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

class TestLogService : public QObject {
    Q_OBJECT
private slots:
    void unitHoldsItsSettings_data();
    void unitHoldsItsSettings();
    void systemdAcceptsTheUnit();
    void manPageLaysOut();
    void exampleOptionsParse();
};

void TestLogService::unitHoldsItsSettings_data()
{
    QTest::addColumn<QString>("line");
    for (const char *line : {
             "EnvironmentFile=/etc/varnel/log-%i.conf",
             "ExecStart=" VARNEL_INSTALL_BINDIR "/varnel-log $VARNEL_LOG_ARGS --mqtt-password-file "
             "${CREDENTIALS_DIRECTORY}/mqtt-password",
             "LoadCredential=mqtt-password:/etc/varnel/log-%i.password",
             "DynamicUser=yes",
             "SupplementaryGroups=dialout",
             "StateDirectory=varnel/%i",
             "WorkingDirectory=%S/varnel/%i",
             "NoNewPrivileges=yes",
             "ProtectSystem=strict",
             "ProtectHome=yes",
             "PrivateTmp=yes",
             "RestrictAddressFamilies=AF_UNIX AF_INET AF_INET6",
             "Restart=on-failure",
         })
        QTest::newRow(QByteArray(line).split('=').first().constData()) << QString::fromUtf8(line);
}

void TestLogService::unitHoldsItsSettings()
{
    QFETCH(QString, line);
    const QStringList lines = readText(Unit).split(u'\n');
    QVERIFY2(!lines.isEmpty(), qPrintable(Unit));
    QVERIFY2(lines.contains(line), qPrintable(line));
    // Set once: a second line for the same key would add to it or replace it.
    const QString key = line.section(u'=', 0, 0) + u'=';
    QCOMPARE(std::count_if(lines.begin(), lines.end(), [&](const QString &l) { return l.startsWith(key); }), 1);
}

void TestLogService::systemdAcceptsTheUnit()
{
    const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
    if (analyze.isEmpty())
        QSKIP("systemd-analyze is not installed");
    // systemd checks that the program exists: the copy starts one that does
    // (the installed path is checked above).
    QTemporaryDir dir;
    QString text = readText(Unit);
    text.replace(QStringLiteral(VARNEL_INSTALL_BINDIR "/varnel-log"), QStringLiteral("/bin/true"));
    QFile copy(dir.filePath(QStringLiteral("varnel-log@.service")));
    QVERIFY(copy.open(QIODevice::WriteOnly));
    copy.write(text.toUtf8());
    copy.close();

    QProcess verify;
    verify.setWorkingDirectory(dir.path());
    // --man=no: the man page is not installed where man would look for it.
    verify.start(analyze, {"verify", "--man=no", dir.filePath(QStringLiteral("varnel-log@board1.service"))});
    QVERIFY(verify.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(verify.readAllStandardOutput() + verify.readAllStandardError());
    // A bad value is only a warning to systemd, so its words count too.
    QVERIFY2(verify.exitCode() == 0 && out.trimmed().isEmpty(), qPrintable(out));
}

void TestLogService::manPageLaysOut()
{
    QProcess man;
    // The C locale lays out in ASCII, so the options read as typed.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C");
    man.setProcessEnvironment(env);
    man.start(QStringLiteral("man"), {"--warnings", "-l", VARNEL_BUILD_DIR "/packaging/varnel-log.1"});
    QVERIFY(man.waitForFinished(60000));
    const QString err = QString::fromLocal8Bit(man.readAllStandardError());
    QVERIFY2(man.exitCode() == 0 && err.isEmpty(), qPrintable(err));
    const QString page = QString::fromLocal8Bit(man.readAllStandardOutput());
    for (const char *option : {"--port", "--csv", "--raw", "--mqtt", "--rotate-size", "--mqtt-password-file",
                               "--topic", "--qos", "--format", "--mqtt-queue", "--duration", "--no-reconnect"})
        QVERIFY2(page.contains(QLatin1String(option)), option);
}

void TestLogService::exampleOptionsParse()
{
    const QString conf = readText(QStringLiteral(VARNEL_SOURCE_DIR "/packaging/varnel-log.conf"));
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^VARNEL_LOG_ARGS=(.*)$"), QRegularExpression::MultilineOption).match(conf);
    QVERIFY(m.hasMatch());
    // As the unit runs it: the example's options, then the password file.
    QStringList args = m.captured(1).split(u' ', Qt::SkipEmptyParts);
    args << "--mqtt-password-file" << "/run/credentials/varnel-log@board1.service/mqtt-password";
    const LogCommandLine r = ParseLogCommandLine(args, "lab-pc");
    QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
    QVERIFY(r.options.mqtt && r.options.broker.tls);
}

QTEST_GUILESS_MAIN(TestLogService)
#include "tst_logservice.moc"
