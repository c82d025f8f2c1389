#include "CaptureErrors.h"
#include "HistoryNotice.h"
#include "PageArena.h"
#include "UniformPacket.h"
#include "Unit1.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString cacheProblem;

} // namespace

class TestHistoryInMemory : public QObject {
    Q_OBJECT
private slots:
    void noticeIsShownWhenTheFirstPageIsMade();
};

// With a budget of 0 and no usable cache folder, the window's own first
// history pages pass the budget while it is built: the notice that the
// history is kept in memory must still reach the user, once.
void TestHistoryInMemory::noticeIsShownWhenTheFirstPageIsMade()
{
    QStringList shown;
    CaptureErrors(shown);
    {
        TForm1 form;
        for (int i = 1; i <= 100; ++i)
            form.Pipeline().OnPacket(UniformPacket(i));
        QTRY_COMPARE(shown.size(), 1);
        QVERIFY2(!PageArena::Default().HasFile(), "the cache folder was usable");
        QVERIFY2(shown[0].startsWith(HistoryNotice::InMemoryText(PageArena::Default().Problem())), qPrintable(shown[0]));
        QVERIFY2(shown[0].contains(cacheProblem), qPrintable(shown[0]));
    }
    HandlerGuard::SetPresenter({});
}

int main(int argc, char **argv)
{
    // The cache folder lies under a regular file, so it cannot be created.
    QTemporaryDir dir;
    const QString blocker = dir.filePath(QStringLiteral("not-a-folder"));
    QFile f(blocker);
    if (!f.open(QIODevice::WriteOnly))
        return 1;
    f.close();
    qputenv("XDG_CACHE_HOME", QFile::encodeName(blocker));
    qputenv("VARNEL_MEMORY_BUDGET", "0");
    cacheProblem = QStringLiteral("cannot create the folder");
    QApplication app(argc, argv);
    TestHistoryInMemory test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_historyinmemory.moc"
