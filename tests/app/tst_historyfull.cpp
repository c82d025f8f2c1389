#include "../PostedEvents.h"
#include "CaptureErrors.h"
#include "ChannelPoints.h"
#include "HandlerGuard.h"
#include "PageArena.h"
#include "TMemo.h"
#include "TiPlot.h"
#include "UniformPacket.h"
#include "Unit1.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <sys/mount.h>

namespace {

// The history's folder: a small tmpfs of its own, mounted before the
// application (and so the page arena) starts.
QTemporaryDir *cacheDir = nullptr;
bool mounted = false;

} // namespace

class TestHistoryFull : public QObject {
    Q_OBJECT
private slots:
    void fullDiskKeepsWhatIsHeldAndRecovers();
};

// With the history's disk full: one message, the counters go on, nothing held
// is lost (a channel saved afterwards holds every point taken), and clearing
// the memo gives room back so that appending resumes.
void TestHistoryFull::fullDiskKeepsWhatIsHeldAndRecovers()
{
    if (!mounted)
        QSKIP("mounting a tmpfs is not permitted here");
    QStringList shown;
    CaptureErrors(shown);
    QTemporaryDir store;
    TForm1 form;
    form.SetStore(ChannelStore(store.path()));
    form.SetDecimalSource([] { return '.'; });
    form.CheckBox10->setChecked(true);
    form.CheckBox9->setChecked(true);
    form.RadioButton4->setChecked(true);

    int sent = 0;
    while (PageArena::Default().Problem().isEmpty() && sent < 2'000'000)
        form.Pipeline().OnPacket(UniformPacket(++sent));
    QVERIFY2(sent < 2'000'000, "the small disk never filled");
    QTRY_COMPARE(shown.size(), 1);
    QVERIFY2(shown[0].contains(cacheDir->path()), qPrintable(shown[0]));

    // What still has room in its last page goes on until that page is full.
    ChannelPoints &channel = form.iPlot1->Channel(0);
    for (int i = 0; i < 70000; ++i)
        form.Pipeline().OnPacket(UniformPacket(++sent));
    const qsizetype points = channel.Count();
    const QByteArray memo = form.Memo1->Text();
    QVERIFY(points > 0 && !memo.isEmpty());
    for (int i = 0; i < 1000; ++i)
        form.Pipeline().OnPacket(UniformPacket(++sent));
    QCOMPARE(form.Counters.GoodCount(), sent);
    QCOMPARE(channel.Count(), points);
    QCOMPARE(form.Memo1->Text(), memo);
    QVERIFY(DeliverPostedEvents());
    QCOMPARE(shown.size(), 1); // said once

    // What is held is whole: the points read back in order.
    for (qsizetype i = 0; i < points; i += 997)
        QCOMPARE(channel.Point(i).x, double(i));

    // Clearing the memo gives its pages back; the echo appends again.
    form.Button4->click();
    QVERIFY(form.Memo1->Text().isEmpty());
    form.Pipeline().OnPacket(UniformPacket(++sent));
    QVERIFY(!form.Memo1->Text().isEmpty());

    // The room came back for the points too. A channel saved now holds every
    // point it took, on the store's own disk.
    QCOMPARE(channel.Count(), points + 1);
    form.ChannelBox(0)->click();
    const QString file = store.path() + QStringLiteral("/Channel1.cfg");
    QTRY_VERIFY(QFile::exists(file));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll().count('\n'), points + 1);
    HandlerGuard::SetPresenter({});
}

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    cacheDir = &dir;
    mounted = dir.isValid()
              && ::mount("tmpfs", QFile::encodeName(dir.path()).constData(), "tmpfs", 0, "size=3m,mode=0700") == 0;
    if (mounted)
        qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.path()));
    qputenv("VARNEL_MEMORY_BUDGET", "0");
    QApplication app(argc, argv);
    TestHistoryFull test;
    const int rc = QTest::qExec(&test, argc, argv);
    if (mounted)
        ::umount2(QFile::encodeName(dir.path()).constData(), MNT_DETACH);
    return rc;
}

#include "tst_historyfull.moc"
