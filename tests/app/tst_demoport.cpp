#include "../PostedEvents.h"
#include "CaptureErrors.h"
#include "EComPort.h"
#include "HandlerGuard.h"
#include "TComPort.h"
#include "TComSetupFrm.h"
#include "TiPlot.h"
#include "Unit1.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

QStringList itemsOf(const QComboBox *combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// The pseudo-terminal ends this process holds open: a running board holds
// its master, and the port its slave.
QStringList pseudoTerminals()
{
    QStringList held;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QFileInfo &fd : fds.entryInfoList(QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = fd.symLinkTarget();
        if (target == u"/dev/ptmx" || target.startsWith(u"/dev/pts/"))
            held << target;
    }
    held.sort();
    return held;
}

} // namespace

class TestDemoPort : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void demoIsAlwaysListed_data();
    void demoIsAlwaysListed();
    void setDemoOpenShowsLiveData();
    void demoFollowsTheBitRate();
    void demoRefusesWhatAPortRefuses();
    void simulatorFeedsTheWindow();

private:
    // Presses "Set", lets pick work the dialog, then presses OK.
    bool runSetDialog(const std::function<void(TComSetupFrm &)> &pick);
    qint32 goodAfter(int ms);

    TForm1 *m_form = nullptr;
    QStringList m_shown;
};

void TestDemoPort::init()
{
    CaptureErrors(m_shown);
    m_form = new TForm1;
}

void TestDemoPort::cleanup()
{
    delete m_form;
    m_form = nullptr;
    HandlerGuard::SetPresenter({});
}

bool TestDemoPort::runSetDialog(const std::function<void(TComSetupFrm &)> &pick)
{
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<TComSetupFrm *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        seen = true;
        pick(*dialog);
        QTest::mouseClick(dialog->Button1, Qt::LeftButton);
    });
    QTest::mouseClick(m_form->Button1, Qt::LeftButton);
    return seen;
}

// The good packets counted over the next ms milliseconds.
qint32 TestDemoPort::goodAfter(int ms)
{
    const qint32 before = m_form->Counters.GoodCount();
    QTest::qWait(ms);
    return m_form->Counters.GoodCount() - before;
}

void TestDemoPort::demoIsAlwaysListed_data()
{
    QTest::addColumn<QStringList>("system");
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("no ports") << QStringList{} << QStringList{"Demo"};
    QTest::newRow("after the system's") << QStringList{"COM1", "COM2"} << QStringList{"COM1", "COM2", "Demo"};
    QTest::newRow("only once") << QStringList{"Demo"} << QStringList{"Demo"};
}

void TestDemoPort::demoIsAlwaysListed()
{
    QFETCH(QStringList, system);
    QFETCH(QStringList, listed);
    m_form->ListPorts = [&] { return system; };
    QStringList items;
    QVERIFY(runSetDialog([&](TComSetupFrm &d) { items = itemsOf(d.Combo1); }));
    QCOMPARE(items, listed);
    QCOMPARE(m_form->ComPort1->Port(), QStringLiteral("COM1")); // OK without a pick keeps it
    QVERIFY(m_shown.isEmpty());
}

void TestDemoPort::setDemoOpenShowsLiveData()
{
    // Set, Demo, OK, Open: packets are counted, the plot fills, a burst of
    // noise every few seconds moves the discard counter; Close stops it all.
    const QStringList ptsBefore = pseudoTerminals();
    m_form->ListPorts = [] { return QStringList{}; };
    QVERIFY(runSetDialog([](TComSetupFrm &d) { d.Combo1->setCurrentText(QStringLiteral("Demo")); }));
    QCOMPARE(m_form->ComPort1->Port(), QStringLiteral("Demo"));
    QVERIFY(!m_form->ComPort1->Connected());

    QTest::mouseClick(m_form->Button2, Qt::LeftButton);
    QVERIFY(m_shown.isEmpty());
    QCOMPARE(m_form->Button2->text(), QStringLiteral("Close"));
    QTRY_VERIFY_WITH_TIMEOUT(m_form->Counters.GoodCount() > 100, 3000);
    QCOMPARE(m_form->Label2->text(), QString::number(m_form->Counters.GoodCount()));
    QCOMPARE(m_form->Counters.SampleIndex, quint64(m_form->Counters.GoodCount()));
    // Eight traces, each in its own band: channel 1 on top.
    for (int k = 0; k < 8; ++k) {
        const ChannelPoints &c = m_form->iPlot1->Channel(k);
        QCOMPARE(c.Count(), qsizetype(m_form->Counters.GoodCount()));
        if (k > 0)
            QVERIFY(c.Point(c.Count() - 1).y < m_form->iPlot1->Channel(k - 1).Point(c.Count() - 1).y);
    }
    QTRY_VERIFY_WITH_TIMEOUT(m_form->Counters.DiscardCount() > 0, 5000);
    QCOMPARE(m_form->Label5->text(), QString::number(m_form->Counters.DiscardCount()));
    QCOMPARE(pseudoTerminals().size(), ptsBefore.size() + 2);
    // What is sent is taken and dropped, as a board without a command set would.
    m_form->RadioButton2->setChecked(true);
    m_form->Edit1->setText(QStringLiteral("55AA0D"));
    QTest::mouseClick(m_form->Button3, Qt::LeftButton);
    QVERIFY(m_shown.isEmpty());

    QTest::mouseClick(m_form->Button2, Qt::LeftButton);
    QCOMPARE(m_form->Button2->text(), QStringLiteral("Open"));
    const qint32 atClose = m_form->Counters.GoodCount();
    QVERIFY(DeliverPostedEvents());
    QCOMPARE(m_form->Counters.GoodCount(), atClose);
    QCOMPARE(pseudoTerminals(), ptsBefore); // the device has gone

    // Opening again starts a fresh board; the counters go on.
    const qint32 good = m_form->Counters.GoodCount();
    QTest::mouseClick(m_form->Button2, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(m_form->Counters.GoodCount() > good + 20, 3000);
}

void TestDemoPort::demoFollowsTheBitRate()
{
    m_form->ComPort1->SetPort(QStringLiteral("Demo"));
    m_form->ComPort1->SetBaudRate(TBaudRate::br38400);
    m_form->ComPort1->Open();
    goodAfter(100);
    const qint32 slow = goodAfter(500); // 3,840 bytes/s: about 69 packets
    m_form->ComPort1->SetBaudRate(TBaudRate::br256000);
    goodAfter(100);
    const qint32 fast = goodAfter(500); // 25,600 bytes/s: about 457
    QVERIFY2(slow > 30 && slow < 110, qPrintable(QString::number(slow)));
    QVERIFY2(fast > 3 * slow, qPrintable(QStringLiteral("%1 then %2").arg(slow).arg(fast)));
}

void TestDemoPort::demoRefusesWhatAPortRefuses()
{
    // The board sits behind a pseudo-terminal, which keeps 8 data bits: asking
    // for 7 fails the opening as a real device's refusal does, and leaves
    // nothing behind.
    const QStringList ptsBefore = pseudoTerminals();
    m_form->ComPort1->SetPort(QStringLiteral("Demo"));
    m_form->ComPort1->SetDataBits(TDataBits::dbSeven);
    QTest::mouseClick(m_form->Button2, Qt::LeftButton);
    QCOMPARE(m_shown.size(), 1);
    QVERIFY2(m_shown.first().startsWith(QStringLiteral("SetCommState function failed")),
             qPrintable(m_shown.first()));
    QCOMPARE(m_form->Button2->text(), QStringLiteral("Open"));
    QCOMPARE(pseudoTerminals(), ptsBefore);
}

void TestDemoPort::simulatorFeedsTheWindow()
{
    // varnel-sim on a pseudo-terminal, the window's port on its device: every
    // packet sent is counted good and plotted, none discarded.
    QProcess sim;
    sim.start(QStringLiteral(VARNEL_SIM_PATH), {"--baud", "921600", "--count", "3000"});
    QVERIFY(sim.waitForReadyRead(5000));
    const QString path = QString::fromLocal8Bit(sim.readLine()).trimmed();
    m_form->ComPort1->SetPort(path);
    QTest::mouseClick(m_form->Button2, Qt::LeftButton);
    QVERIFY(m_shown.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(m_form->Counters.GoodCount(), 3000, 10000);
    QTest::mouseClick(m_form->Button2, Qt::LeftButton); // the simulator ends when the port closes
    QVERIFY(sim.waitForFinished(5000));
    QVERIFY(sim.readAllStandardOutput().contains("sent 3000 packets, 84000 bytes"));
    QCOMPARE(m_form->Counters.DiscardCount(), 0);
    QCOMPARE(m_form->Counters.SampleIndex, quint64(3000));
}

QTEST_MAIN(TestDemoPort)
#include "tst_demoport.moc"
