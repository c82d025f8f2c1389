#include "../PtyPair.h"
#include "HandlerGuard.h"
#include "ReceiveGuard.h"
#include "TComPort.h"
#include "Unit1.h"

#include <QApplication>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>

namespace {

class ThrowingLink : public ComLink {
public:
    void RxBuf(const char *, qsizetype n) override
    {
        received += n;
        throw VarnelError(QStringLiteral("link failed"));
    }
    qsizetype received = 0;
};

} // namespace

class TestPortWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void openAndCloseFollowThePort();
    void openMissingDevice();
    void hangUpShowsOneMessageAndAllowsReopen();
    void receiveFaultShownOnceWhileDataFlows();
    void receiveGuardShowsOneBoxAtATime();
    void destroyingWindowClosesPort();

private:
    void click(QPushButton *button) { QTest::mouseClick(button, Qt::LeftButton); }

    TForm1 *m_form = nullptr;
    QStringList m_shown;
};

void TestPortWindow::init()
{
    QApplication::setApplicationName(QStringLiteral("varnel"));
    m_shown.clear();
    HandlerGuard::SetPresenter([this](const QString &, const QString &text) { m_shown << text; });
    m_form = new TForm1;
}

void TestPortWindow::cleanup()
{
    delete m_form;
    m_form = nullptr;
    HandlerGuard::SetPresenter({});
}

void TestPortWindow::openAndCloseFollowThePort()
{
    PtyPair pty;
    QVERIFY(!m_form->ComPort1->Connected());
    QCOMPARE(m_form->Button2->text(), QStringLiteral("Open"));
    m_form->ComPort1->SetPort(pty.SlavePath());
    click(m_form->Button2);
    QVERIFY(m_form->ComPort1->Connected());
    QCOMPARE(m_form->Button2->text(), QStringLiteral("Close"));
    // The state decides, not the caption.
    m_form->Button2->setText(QStringLiteral("Open"));
    click(m_form->Button2);
    QVERIFY(!m_form->ComPort1->Connected());
    QCOMPARE(m_form->Button2->text(), QStringLiteral("Open"));
    QVERIFY(m_shown.isEmpty());
}

void TestPortWindow::openMissingDevice()
{
    if (QFileInfo::exists(QStringLiteral("/dev/COM1")))
        QSKIP("this machine has a /dev/COM1");
    click(m_form->Button2);
    click(m_form->Button2); // a later press tries again
    const QString message = QStringLiteral("Unable to open com port (win error code: 2)");
    QCOMPARE(m_shown, (QStringList{message, message}));
    QCOMPARE(m_form->Button2->text(), QStringLiteral("Open"));
}

void TestPortWindow::hangUpShowsOneMessageAndAllowsReopen()
{
    auto pty = std::make_unique<PtyPair>();
    m_form->ComPort1->SetPort(pty->SlavePath());
    click(m_form->Button2);
    QVERIFY(pty->Send(QByteArray(100, 'x')));
    QTest::qWait(20);
    pty->CloseMaster();
    QTRY_COMPARE(m_form->Button2->text(), QStringLiteral("Open"));
    QTRY_COMPARE(m_shown, QStringList{"ReadFile function failed (win error code: 5)"});
    QTest::qWait(200);
    QCOMPARE(m_shown.size(), 1);

    PtyPair back;
    m_form->ComPort1->SetPort(back.SlavePath());
    click(m_form->Button2);
    QCOMPARE(m_form->Button2->text(), QStringLiteral("Close"));
}

void TestPortWindow::receiveFaultShownOnceWhileDataFlows()
{
    PtyPair pty;
    ThrowingLink link;
    m_form->ComPort1->RegisterLink(&link);
    m_form->ComPort1->SetPort(pty.SlavePath());
    click(m_form->Button2);
    for (int i = 0; i < 5; ++i) {
        QVERIFY(pty.Send("abcd"));
        QTest::qWait(5);
    }
    QTRY_COMPARE(link.received, qsizetype(20));
    QTRY_COMPARE(m_shown.value(0), QStringLiteral("link failed."));
    QVERIFY(m_form->ComPort1->Connected());
    m_form->ComPort1->UnregisterLink(&link);
}

void TestPortWindow::receiveGuardShowsOneBoxAtATime()
{
    // The box runs its own loop; what fails meanwhile is not piled up behind it.
    HandlerGuard::SetPresenter([this](const QString &, const QString &text) {
        m_shown << text;
        ReceiveGuard::Run([] { throw VarnelError(QStringLiteral("while shown")); });
        QTest::qWait(20);
    });
    for (int i = 0; i < 3; ++i)
        ReceiveGuard::Run([i] { throw VarnelError(QStringLiteral("fault %1").arg(i)); });
    QVERIFY(m_shown.isEmpty()); // never from inside the receive path
    QTRY_COMPARE(m_shown, QStringList{"fault 0."});
    QTest::qWait(50);
    QCOMPARE(m_shown, QStringList{"fault 0."});
    // Once the box is gone the next fault is shown again.
    ReceiveGuard::Report(QStringLiteral("later"));
    QTRY_COMPARE(m_shown, (QStringList{"fault 0.", "later."}));
}

void TestPortWindow::destroyingWindowClosesPort()
{
    PtyPair pty;
    m_form->ComPort1->SetPort(pty.SlavePath());
    click(m_form->Button2);
    delete m_form;
    m_form = nullptr;
    TComPort probe; // opens only once the window has released the device
    probe.SetPort(pty.SlavePath());
    probe.Open();
    QVERIFY(probe.Connected());
    QVERIFY(m_shown.isEmpty());
}

QTEST_MAIN(TestPortWindow)
#include "tst_portwindow.moc"
