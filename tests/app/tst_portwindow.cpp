/*
 * Drives a real TForm1 over pseudo-terminals. Bytes sent from the master end go through ComPort1
 * and ComDataPacket1 into the pipeline, and the tests read the outcome from Label2 (good packets),
 * Label5 (discards), Button2 and a CountingFeed. Error texts land in m_shown instead of in boxes.
 * init() builds a new form before a test and cleanup() deletes it, so port, counters and held
 * bytes start afresh. Data and faults arrive through the event loop, so tests first wait with
 * QTRY_COMPARE and then check the rest directly.
 */
#include "../PtyPair.h"
#include "CaptureErrors.h"
#include "FeedChannel.h"
#include "HandlerGuard.h"
#include "ReceiveGuard.h"
#include "TComDataPacket.h"
#include "TComPort.h"
#include "Unit1.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

class ThrowingLink : public ComLink {
public:
    void RxBuf(const char *, qsizetype n, qint64) override
    {
        // Counted before the throw, so the total shows that later data is still delivered after a
        // fault.
        received += n;
        throw VarnelError(QStringLiteral("link failed"));
    }
    qsizetype received = 0;
};

// Counts Feed calls, which come eight to a good packet. With fail set the first call throws and
// ends that packet's share, so a failing packet adds one call.
class CountingFeed : public FeedChannel {
public:
    void Feed(int, quint64, float, bool) override
    {
        ++calls;
        if (fail)
            throw VarnelError(QStringLiteral("feed failed"));
    }
    int calls = 0;
    bool fail = false;
};

// A 28-byte packet: 'U', 26 fill bytes and '\r'. A fill of 'U' or '\r' would put a second start or
// end mark into the data.
QByteArray frame(char fill = '\x01')
{
    QByteArray f(28, fill);
    f[0] = 'U';
    f[27] = '\r';
    return f;
}

} // namespace

class TestPortWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void framerIsAttached();
    void streamReachesCounters_data();
    void streamReachesCounters();
    void packetCollectedAcrossReopen();
    void feedFaultShownAndPacketsGoOn();
    void openAndCloseFollowThePort();
    void openMissingDevice();
    void hangUpShowsOneMessageAndAllowsReopen();
    void receiveFaultShownOnceWhileDataFlows();
    void receiveGuardShowsOneBoxAtATime();
    void hangUpShownWhileFaultBoxIsOpen();
    void destroyingWindowClosesPort();

private:
    void click(QPushButton *button) { QTest::mouseClick(button, Qt::LeftButton); }

    // Opens the window's port on a new pseudo-terminal.
    std::unique_ptr<PtyPair> openPty();

    TForm1 *m_form = nullptr;
    CountingFeed m_feed;
    QStringList m_shown;
};

// Messages are captured before the form exists, so one raised while it is built is caught too.
// Assigning a new CountingFeed clears calls and fail left by the test before.
void TestPortWindow::init()
{
    CaptureErrors(m_shown);
    m_form = new TForm1;
    m_feed = CountingFeed{};
    m_form->Pipeline().SetFeedChannel(&m_feed);
}

// The click toggles the port, so it must be closed on entry; an open one would be closed instead.
// The caller owns the pair and keeps it for as long as it sends.
std::unique_ptr<PtyPair> TestPortWindow::openPty()
{
    auto pty = std::make_unique<PtyPair>();
    m_form->ComPort1->SetPort(pty->SlavePath());
    click(m_form->Button2);
    return pty;
}

void TestPortWindow::framerIsAttached()
{
    QCOMPARE(m_form->ComDataPacket1->ComPort(), static_cast<ComLinkHost *>(m_form->ComPort1));
}

void TestPortWindow::streamReachesCounters_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<int>("chunk");
    QTest::addColumn<int>("good");
    QTest::addColumn<int>("discards");
    // Twelve packets, 336 bytes, with fills 1 to 12. The next fill, 13, would be '\r' itself.
    QByteArray frames;
    for (int i = 0; i < 12; ++i)
        frames += frame(char(i + 1));
    QTest::newRow("byte by byte") << frames.left(3 * 28) << 1 << 3 << 0;
    // A chunk of 11 cuts the 28 bytes into writes of 11, 11 and 6.
    QTest::newRow("11 and 17") << frames.left(28) << 11 << 1 << 0;
    QTest::newRow("frame by frame") << frames << 28 << 12 << 0;
    QTest::newRow("all at once") << frames << 4096 << 12 << 0;
    // The three stray bytes before the first 'U' count as one discard. They also shift the packets
    // against the 30-byte writes, so a write can end inside a packet.
    QTest::newRow("noise first") << QByteArray("\x01\x02\x03") + frames << 30 << 12 << 1;
    // 'U' and '\r' are both there, but only three bytes long: one discard, and the two full
    // packets after it still count.
    QTest::newRow("short packet") << QByteArray("U\x01\r") + frames.left(56) << 7 << 2 << 1;
}

void TestPortWindow::streamReachesCounters()
{
    QFETCH(QByteArray, stream);
    QFETCH(int, chunk);
    QFETCH(int, good);
    QFETCH(int, discards);
    auto pty = openPty();
    for (qsizetype at = 0; at < stream.size(); at += chunk) {
        QVERIFY(pty->Send(stream.mid(at, chunk)));
        // Lets the event loop read between writes; without a pause the terminal could hand several
        // pieces over as one.
        QTest::qWait(1);
    }
    // In these rows the discards come before the last good packet, so once the good count is
    // reached the other numbers can be compared without waiting.
    QTRY_COMPARE(m_form->Label2->text(), QString::number(good));
    QCOMPARE(m_form->Label5->text(), QString::number(discards));
    QCOMPARE(m_feed.calls, 8 * good);
    QVERIFY(m_shown.isEmpty());
}

void TestPortWindow::packetCollectedAcrossReopen()
{
    // "U" and nine data bytes held when the port closes are completed by the
    // first 18 bytes after the next open.
    auto pty = openPty();
    QVERIFY(pty->Send(frame().left(10)));
    // The ten bytes must have been read before the click closes the port, or there would be
    // nothing held to carry over.
    QTRY_COMPARE(m_form->ComDataPacket1->PendingText().size(), 10);
    click(m_form->Button2);
    click(m_form->Button2);
    QCOMPARE(m_form->Button2->text(), QStringLiteral("Close"));
    QVERIFY(pty->Send(frame()));
    QTRY_COMPARE(m_form->Label2->text(), QStringLiteral("1"));
    QCOMPARE(m_form->Label5->text(), QStringLiteral("0"));
    // 10 held and 28 new bytes make 38; one packet takes 28 and 10 stay. The completed packet ends
    // in a fill byte, so here its length closes it, not '\r'.
    QCOMPARE(m_form->ComDataPacket1->PendingText().size(), 10);
}

void TestPortWindow::feedFaultShownAndPacketsGoOn()
{
    m_feed.fail = true;
    auto pty = openPty();
    QVERIFY(pty->Send(frame() + frame() + frame()));
    QTRY_COMPARE(m_form->Label2->text(), QStringLiteral("3"));
    // Three faults give one message. The shown text has a full stop that the thrown one lacks.
    QTRY_COMPARE(m_shown, QStringList{"feed failed."});
    QVERIFY(m_form->ComPort1->Connected());
    m_feed.fail = false;
    QVERIFY(pty->Send(frame()));
    QTRY_COMPARE(m_form->Label2->text(), QStringLiteral("4"));
    // One call for each of the three failing packets, then eight for the good one: 11.
    QCOMPARE(m_feed.calls, 3 + 8);
    QCOMPARE(m_shown.size(), 1);
}

// Also runs after a failed check. The form goes first, while messages are still captured, and
// deleting a null m_form does nothing.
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
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    m_form->ComPort1->SetPort(dir.filePath(QStringLiteral("COM1")));
    click(m_form->Button2);
    click(m_form->Button2); // a later press tries again
    const QString message = QStringLiteral("Unable to open com port (win error code: 2)");
    // Compared without waiting: a failed open is shown during the click, once per press.
    QCOMPARE(m_shown, (QStringList{message, message}));
    QCOMPARE(m_form->Button2->text(), QStringLiteral("Open"));
}

void TestPortWindow::hangUpShowsOneMessageAndAllowsReopen()
{
    auto pty = openPty();
    for (int i = 0; i < 20; ++i) {
        QVERIFY(pty->Send(frame()));
        QTest::qWait(1);
    }
    QTRY_COMPARE(m_form->Label2->text(), QStringLiteral("20"));
    pty->CloseMaster();
    QTRY_COMPARE(m_form->Button2->text(), QStringLiteral("Open"));
    const QStringList lost{"ReadFile function failed (win error code: 5)"};
    // Waited for separately, because the button can change before the message is shown.
    QTRY_COMPARE(m_shown, lost);
    QCOMPARE(m_form->Label2->text(), QStringLiteral("20"));
    QCOMPARE(m_form->Label5->text(), QStringLiteral("0"));

    // openPty() finishes before the assignment frees the old pair. The counters survive the
    // reopen, so the next packet makes 21.
    pty = openPty();
    QCOMPARE(m_form->Button2->text(), QStringLiteral("Close"));
    QVERIFY(pty->Send(frame()));
    QTRY_COMPARE(m_form->Label2->text(), QStringLiteral("21"));
    // Still the one message, now that a later packet has come through.
    QCOMPARE(m_shown, lost);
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
    // Five sends of four bytes: 20 arrive although each delivery throws.
    QTRY_COMPARE(link.received, qsizetype(20));
    QTRY_COMPARE(m_shown.value(0), QStringLiteral("link failed."));
    QVERIFY(m_form->ComPort1->Connected());
    // The link is a local and the form lives until cleanup(), so the port must drop its pointer
    // here.
    m_form->ComPort1->UnregisterLink(&link);
}

void TestPortWindow::receiveGuardShowsOneBoxAtATime()
{
    // The box runs its own loop; what fails meanwhile is not piled up behind it.
    HandlerGuard::SetPresenter([this](const QString &, const QString &text) {
        m_shown << text;
        ReceiveGuard::Run([] { throw VarnelError(QStringLiteral("while shown")); });
        // Runs events as an open box would, giving a wrongly queued fault time to appear.
        QTest::qWait(20);
    });
    for (int i = 0; i < 3; ++i)
        ReceiveGuard::Run([i] { throw VarnelError(QStringLiteral("fault %1").arg(i)); });
    QVERIFY(m_shown.isEmpty()); // never from inside the receive path
    // The wait runs the presenter from its own event processing, so the presenter has returned
    // before the comparison can pass.
    QTRY_COMPARE(m_shown, QStringList{"fault 0."});
    // Once the box is gone the next fault is shown again, and nothing of what
    // failed meanwhile comes before it.
    ReceiveGuard::Report(QStringLiteral("later"));
    QTRY_COMPARE(m_shown, (QStringList{"fault 0.", "later."}));
}

void TestPortWindow::hangUpShownWhileFaultBoxIsOpen()
{
    // The device goes away while the box of a feed fault is still open: the
    // loss of the link is shown all the same.
    std::unique_ptr<PtyPair> pty;
    HandlerGuard::SetPresenter([&](const QString &, const QString &text) {
        m_shown << text;
        // Only the feed fault's box pulls the device; the message about the loss must not do it
        // again.
        if (text != QStringLiteral("feed failed."))
            return;
        pty->CloseMaster();
        QTRY_VERIFY(!m_form->ComPort1->Connected());
        // Keeps the box open past the close, so that the loss is reported while it is still
        // showing.
        QTest::qWait(50);
    });
    m_feed.fail = true;
    pty = openPty();
    QVERIFY(pty->Send(frame()));
    QTRY_COMPARE(m_shown, (QStringList{"feed failed.", "ReadFile function failed (win error code: 5)"}));
    QCOMPARE(m_form->Button2->text(), QStringLiteral("Open"));
    // A fault reported now is shown next: the loss was not shown twice.
    ReceiveGuard::Report(QStringLiteral("later"));
    QTRY_COMPARE(m_shown, (QStringList{"feed failed.", "ReadFile function failed (win error code: 5)", "later."}));
}

// The port is still open when the form is deleted, so destruction alone has to release it. Nulling
// m_form keeps cleanup() from deleting it again.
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
