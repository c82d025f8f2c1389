#include "CommandLine.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTest>

namespace {

const QString Varnel = QStringLiteral(VARNEL_PATH);

// An environment with no display of any kind and no platform chosen, as on a
// console or over ssh: starting the window here would fail.
QProcessEnvironment WithoutDisplay()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QString::fromLatin1(name));
    return env;
}

} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void answersWithoutDisplay_data();
    void answersWithoutDisplay();
    void startsWithQtOptions();
    void takesSetupAndRecordings();
};

void TestCommandLine::answersWithoutDisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out"); // patterns the output must match
    QTest::addColumn<QString>("err");

    const QString version = QStringLiteral("^varnel ") + QRegularExpression::escape(VARNEL_VERSION) + "\n$";
    const QString help = QStringLiteral("^Usage: varnel \\[options\\] \\[recording.csv...\\]\n[\\s\\S]*Qt's own options \\(-platform, -style"
                                       "[\\s\\S]*-h, --help[\\s\\S]*-v, --version");
    const QString nothing = QStringLiteral("^$");
    const QString tryHelp = QStringLiteral("\nTry 'varnel --help' for more information.\n$");

    QTest::newRow("--version") << QStringList{"--version"} << 0 << version << nothing;
    QTest::newRow("-v") << QStringList{"-v"} << 0 << version << nothing;
    QTest::newRow("--help") << QStringList{"--help"} << 0 << help << nothing;
    QTest::newRow("-h") << QStringList{"-h"} << 0 << help << nothing;
    // Qt's options, with their values, are passed over before any display is
    // opened: -platform xcb here would need one.
    QTest::newRow("Qt's options, then --help")
        << QStringList{"-platform", "xcb", "--style", "Fusion", "-stylesheet=none.qss", "-reverse", "--help"}
        << 0 << help << nothing;
    QTest::newRow("Qt's options, then --version")
        << QStringList{"-platform", "xcb", "-qwindowtitle", "x", "-v"} << 0 << version << nothing;

    QTest::newRow("unknown long option")
        << QStringList{"--bogus"} << 2 << nothing << QStringLiteral("^varnel: Unknown option 'bogus'.") + tryHelp;
    QTest::newRow("unknown single-dash option")
        << QStringList{"-x"} << 2 << nothing << QStringLiteral("^varnel: Unknown option 'x'.") + tryHelp;
    QTest::newRow("--setup without its file")
        << QStringList{"--setup"} << 2 << nothing << QStringLiteral("^varnel: Missing value after '--setup'.") + tryHelp;
    QTest::newRow("two setups")
        << QStringList{"--setup", "a.json", "--setup=b.json"} << 2 << nothing
        << QStringLiteral("^varnel: One setup at a time: --setup is given 2 times.") + tryHelp;
    QTest::newRow("an error wins over --version")
        << QStringList{"--version", "--bogus"} << 2 << nothing << QStringLiteral("Unknown option 'bogus'");
    QTest::newRow("an error after Qt's options")
        << QStringList{"-platform", "xcb", "--bogus", "--help"} << 2 << nothing
        << QStringLiteral("Unknown option 'bogus'");
    QTest::newRow("a value that looks like our option stays Qt's")
        << QStringList{"-qwindowtitle", "--bogus", "--version"} << 0 << version << nothing;
    // The offscreen platform needs no display, and does not take the X11
    // platform's -display: what Qt leaves is ours, and not an option we have.
    QTest::newRow("an option the platform does not take")
        << QStringList{"-platform", "offscreen", "-display", ":99"} << 2 << nothing
        << QStringLiteral("varnel: Unknown option 'display'.") + tryHelp;
}

void TestCommandLine::answersWithoutDisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);

    QProcess varnel;
    varnel.setProcessEnvironment(WithoutDisplay());
    varnel.start(Varnel, arguments);
    QVERIFY(varnel.waitForFinished(10000));
    const QString stdOut = QString::fromLocal8Bit(varnel.readAllStandardOutput());
    const QString stdErr = QString::fromLocal8Bit(varnel.readAllStandardError());
    QCOMPARE(varnel.exitStatus(), QProcess::NormalExit);
    QCOMPARE(varnel.exitCode(), exitCode);
    QVERIFY2(QRegularExpression(out).match(stdOut).hasMatch(), qPrintable(stdOut));
    QVERIFY2(QRegularExpression(err).match(stdErr).hasMatch(), qPrintable(stdErr));
}

void TestCommandLine::startsWithQtOptions()
{
    // Options Qt takes leave nothing behind for us to refuse: the window
    // starts and keeps running until it is ended.
    QProcess varnel;
    varnel.setProcessEnvironment(WithoutDisplay());
    varnel.start(Varnel, {"-platform", "offscreen", "-style", "Fusion", "-reverse", "-qwindowtitle", "x"});
    QVERIFY(varnel.waitForStarted(5000));
    QVERIFY2(!varnel.waitForFinished(1500), varnel.readAllStandardError().constData());
    varnel.kill();
    QVERIFY(varnel.waitForFinished(5000));
}

void TestCommandLine::takesSetupAndRecordings()
{
    // What a desktop's "Open With" and a shell hand over; after "--" a name
    // that looks like an option is a file as well.
    const CommandLineAnswer a = ReadCommandLine(
        {"varnel", "-platform", "xcb", "--setup", "lab.json", "run.csv", "--", "--version"}, QtOptions::Present);
    QCOMPARE(a.action, CommandLineAnswer::Run);
    QCOMPARE(a.setupFile, QStringLiteral("lab.json"));
    QCOMPARE(a.recordings, QStringList({"run.csv", "--version"}));

    const CommandLineAnswer none = ReadCommandLine({"varnel"}, QtOptions::Taken);
    QCOMPARE(none.action, CommandLineAnswer::Run);
    QVERIFY(none.setupFile.isEmpty());
    QVERIFY(none.recordings.isEmpty());
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
