#include "VirtualPorts.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

namespace {

QStringList g_messages;

void keepMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_messages << message;
}

} // namespace

// A shell without a desktop session: no $XDG_RUNTIME_DIR. The folder of the
// published ports is the user's own under the temporary folder (here the
// test's own), and asking for it, as the setup dialog does every second,
// prints nothing.
class TestVirtualPorts : public QObject {
    Q_OBJECT
private slots:
    void withoutASessionItIsQuiet();
};

void TestVirtualPorts::withoutASessionItIsQuiet()
{
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("USER", "tester");
    g_messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepMessage);
    QString dir;
    for (int i = 0; i < 5; ++i) {
        dir = VirtualPortDir();
        MakeVirtualPortDir();
        VirtualPorts();
    }
    qInstallMessageHandler(previous);
    QCOMPARE(g_messages, QStringList());
    QCOMPARE(dir, temp.filePath(QStringLiteral("runtime-tester/varnel-ports")));
    QVERIFY(QFileInfo(dir).isDir());
    struct stat st{};
    QCOMPARE(::stat(QFile::encodeName(QFileInfo(dir).path()).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, 0700u);
}

QTEST_GUILESS_MAIN(TestVirtualPorts)
#include "tst_virtualports.moc"
