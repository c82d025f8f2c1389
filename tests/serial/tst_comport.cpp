/*
 * Runs the serial port class against pseudo-terminals: the test plays the device on the master
 * side, and the port opens the slave side by its path. A fresh pair and port are built before each
 * test function and data row and removed after it. Received bytes reach the links from the event
 * loop, so tests wait with the QTRY macros for input and poll with usleep where bytes must stay in
 * the driver. Settings are checked in the slave's termios, and errors by the text of the exception
 * raised.
 */
#include "../AsUser.h"
#include "../PtyPair.h"
#include "ComDeviceFactory.h"
#include "EComPort.h"
#include "FlowControlSummary.h"
#include "MonotonicClock.h"
#include "TComPort.h"

#include <QSignalSpy>
#include <QTest>
#include <ctime>
#include <functional>
#include <grp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>

namespace {

// Keeps what the port hands over, so that a test can compare bytes, read times and notices
// afterwards. It can also fail once on request, to show what the port does with an exception from
// a link.
class RecordingLink : public ComLink {
public:
    void RxBuf(const char *data, qsizetype n, qint64 readTimeNs) override
    {
        ++chunks;
        received.append(data, n);
        stamps << readTimeNs;
        // The spy's count at this moment shows the order of signal and delivery: if the port
        // announces first, chunk 0 finds a count of 1, chunk 1 a count of 2.
        if (announced)
            announcedBefore << int(announced->count());
        // The bytes are stored before the throw, so a chunk that fails still counts as received.
        // The flag is cleared first, which lets the next chunk pass.
        if (throwOnce) {
            throwOnce = false;
            throw VarnelError(QStringLiteral("link failed"));
        }
    }
    void PortOpened() override { log << QStringLiteral("opened"); }
    void PortClosed() override { log << QStringLiteral("closed"); }

    QByteArray received;
    int chunks = 0;
    QList<qint64> stamps;
    // How many chunks the port had announced when each one arrived here.
    const QSignalSpy *announced = nullptr;
    QList<int> announcedBefore;
    bool throwOnce = false;
    QStringList log;
};

// The message of the EComPort that f raises, or "" when it raises none.
QString portError(const std::function<void()> &f)
{
    try {
        f();
    } catch (const EComPort &e) {
        return e.Message();
    }
    return {};
}

// CPU time of the whole process, all threads included. Time spent asleep in the event loop does
// not count, so a difference of two readings shows whether the loop was spinning.
double cpuSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// A frame is 28 bytes: 'U', 26 fill bytes and a carriage return. Different fill characters make
// lost or swapped frames visible in a comparison.
QByteArray frame(char fill)
{
    QByteArray f(28, fill);
    f[0] = 'U';
    f[27] = '\r';
    return f;
}

// Serves the name "Board" with a device at path, counting the devices alive;
// an empty path makes starting the device fail.
class BoardFactory : public ComDeviceFactory {
public:
    // Counts itself in and out through a reference to the factory's counter, so the factory must
    // outlive its devices.
    class Board : public ComDevice {
    public:
        Board(QString path, int &alive) : m_path(std::move(path)), m_alive(alive) { ++m_alive; }
        ~Board() override { --m_alive; }
        QString Path() const override { return m_path; }

    private:
        QString m_path;
        int &m_alive;
    };

    QStringList Names() const override { return {QStringLiteral("Board")}; }
    std::unique_ptr<ComDevice> Create(const QString &name) override
    {
        // The name is noted before it is judged, so the list also shows requests that are turned
        // down.
        asked << name;
        // Null means that the name is not served here, and the port then takes it for a device
        // path. A device that is served but cannot start raises an exception instead.
        if (name != QLatin1String("Board"))
            return nullptr;
        // Thrown before a Board exists, so the count of living devices stays as it was.
        if (path.isEmpty())
            throw EComPort(ComErrorCode::OpenPort, 19);
        return std::make_unique<Board>(path, alive);
    }

    QString path;
    int alive = 0;
    QStringList asked;
};

const QString kSetState = QStringLiteral("SetCommState function failed (win error code: 22)");

} // namespace

using PortChange = std::function<void(TComPort &)>;
using TermiosCheck = std::function<bool(const termios &)>;
// Lets the data tables hold these functions in their columns and QFETCH take them out again.
Q_DECLARE_METATYPE(PortChange)
Q_DECLARE_METATYPE(TermiosCheck)

class TestComPort : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init before and cleanup after each test function, once per row for those with
    // data, so no row sees the port or the records of another.
    void init();
    void cleanup();

    void startSettings();
    void chunksReachLinksInOrder_data();
    void chunksReachLinksInOrder();
    void openMissingDevice();
    void openHeldInThisProcess();
    void openHeldByAnotherUser();
    void closeDropsPendingInput();
    void eventsAndLinkNotices();
    void newPortReopens();
    void newPortThatFailsLeavesPortClosed();
    void factoryDeviceRunsWhileOpen();
    void factoryDeviceThatFails_data();
    void factoryDeviceThatFails();
    void settingReachesDeviceAtOnce_data();
    void settingReachesDeviceAtOnce();
    void batchPushesOnceAtEnd();
    void storedWhileClosedTakesEffectAtOpen();
    void refusedSetting_data();
    void refusedSetting();
    void discardNull();
    void linkExceptionReportedAndReceptionGoesOn();
    void hangUpClosesOnceAndStaysIdle();
    void hangUpCodeIsNotALeftoverErrno_data();
    void hangUpCodeIsNotALeftoverErrno();
    void bytesQueuedAtHangUpAreNeverRead_data();
    void bytesQueuedAtHangUpAreNeverRead();
    void writeSendsExactBytes();
    void writeOnClosedPort();
    void writeTimeOutLeavesPortUsable();
    void bytesReceivedDuringWriteFollowIt_data();
    void bytesReceivedDuringWriteFollowIt();

private:
    PtyPair *m_pty = nullptr;
    TComPort *m_port = nullptr;
    // A member and not a local, because the port is given its address and lives until cleanup.
    RecordingLink m_link;
    QStringList m_events;
    QStringList m_rxErrors;
};

// Leaves the port closed, with its path set, so that a test can change settings or install a
// factory before the first opening. The signals are collected from here on.
void TestComPort::init()
{
    m_pty = new PtyPair;
    QVERIFY(m_pty->IsValid());
    m_port = new TComPort;
    m_port->SetPort(m_pty->SlavePath());
    // Assigning a new value clears the records, the request to throw and the pointer to an earlier
    // test's spy, while the object keeps its address.
    m_link = RecordingLink{};
    m_port->RegisterLink(&m_link);
    m_events.clear();
    m_rxErrors.clear();
    connect(m_port, &TComPort::AfterOpen, this, [this] { m_events << QStringLiteral("AfterOpen"); });
    connect(m_port, &TComPort::AfterClose, this, [this] { m_events << QStringLiteral("AfterClose"); });
    connect(m_port, &TComPort::RxError, this, [this](const QString &message) { m_rxErrors << message; });
}

void TestComPort::cleanup()
{
    // The port goes first, so that it lets go of the slave while the pseudo-terminal still exists.
    delete m_port;
    m_port = nullptr;
    delete m_pty;
    m_pty = nullptr;
}

void TestComPort::startSettings()
{
    TComPort fresh;
    QCOMPARE(fresh.Port(), QStringLiteral("COM1"));
    QCOMPARE(fresh.BaudRate(), TBaudRate::br115200);
    // This rate differs from the one in use and matters only once the baud rate is set to
    // brCustom.
    QCOMPARE(fresh.CustomBaudRate(), 9600);
    QCOMPARE(fresh.DataBits(), TDataBits::dbEight);
    QCOMPARE(fresh.StopBits(), TStopBits::sbOneStopBit);
    QVERIFY(fresh.Parity() == TComParity{});
    QVERIFY(fresh.FlowControl() == TComFlowControl{});
    QCOMPARE(FlowControlOf(fresh.FlowControl()), TFlowControl::fcNone);
    QCOMPARE(fresh.Events(), AllComEvents);
    QCOMPARE(fresh.Timeouts().WriteTotalConstant, 1000);
    QCOMPARE(fresh.Timeouts().WriteTotalMultiplier, 100);
    QVERIFY(!fresh.Connected());

    // Opened with them, the line is 115200 8N1 without any flow control.
    m_port->Open();
    // Read from the device and not from the port's properties, so this shows what the opening
    // really applied.
    const termios t = m_pty->SlaveTermios();
    QCOMPARE(::cfgetospeed(&t), speed_t(B115200));
    QCOMPARE(t.c_cflag & CSIZE, tcflag_t(CS8));
    QCOMPARE(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0));
    QCOMPARE(t.c_iflag & (IXON | IXOFF | INPCK), tcflag_t(0));
}

void TestComPort::chunksReachLinksInOrder_data()
{
    QTest::addColumn<int>("chunkSize");
    QTest::addColumn<int>("frames");
    QTest::newRow("byte by byte") << 1 << 3;
    QTest::newRow("11-byte chunks") << 11 << 5;
    // The rows cover pieces smaller than a frame, equal to one and larger than the stream. With 11
    // bytes, 5 frames make 140 bytes: 12 full pieces and a last one of 8. The 4096-byte piece
    // takes all 2800 bytes of its 100 frames at once.
    QTest::newRow("whole frames") << 28 << 10;
    QTest::newRow("one large chunk") << 4096 << 100;
}

void TestComPort::chunksReachLinksInOrder()
{
    QFETCH(int, chunkSize);
    QFETCH(int, frames);
    RecordingLink second;
    m_port->RegisterLink(&second);
    QSignalSpy chunkRead(m_port, &TComPort::ChunkRead);
    m_link.announced = &chunkRead;
    m_port->Open();

    QByteArray stream;
    // The fill letter changes from frame to frame and starts over after 20 frames.
    for (int i = 0; i < frames; ++i)
        stream += frame(char('a' + i % 20));
    const qint64 sentFrom = MonotonicNs();
    for (qsizetype at = 0; at < stream.size(); at += chunkSize) {
        QVERIFY(m_pty->Send(stream.mid(at, chunkSize)));
        // The pause runs the event loop, which gives the port a chance to read small pieces
        // separately instead of finding them joined in the driver.
        if (chunkSize < 28)
            QTest::qWait(2);
    }
    // How the driver cuts the stream into reads is not fixed, so the test waits for the number of
    // bytes and not for a number of chunks.
    QTRY_COMPARE(m_link.received.size(), stream.size());
    const qint64 receivedBy = MonotonicNs();
    QCOMPARE(m_link.received, stream);
    QCOMPARE(second.received, stream);
    // The second link is a local variable, while the port lives on until cleanup, so it must be
    // taken out before this function ends.
    m_port->UnregisterLink(&second);

    // Each chunk is announced, with its read time, just before the links get
    // it; both links see the same stamp, taken while the bytes came in.
    QByteArray announced;
    QList<int> expectedBefore;
    for (qsizetype i = 0; i < chunkRead.size(); ++i) {
        announced += chunkRead[i][0].toByteArray();
        const qint64 stamp = chunkRead[i][1].toLongLong();
        // value() gives 0 for a missing entry, so a chunk that was announced but not delivered
        // fails the comparison instead of reading past the list.
        QCOMPARE(m_link.stamps.value(i), stamp);
        // The stamps must lie between the clock readings taken before the first send and after the
        // last arrival, which also shows that they come from the same monotonic clock.
        QVERIFY(stamp >= sentFrom && stamp <= receivedBy);
        QVERIFY(i == 0 || stamp >= m_link.stamps[i - 1]);
        expectedBefore << int(i + 1);
    }
    QCOMPARE(announced, stream);
    QCOMPARE(m_link.announcedBefore, expectedBefore);
    QCOMPARE(second.stamps, m_link.stamps);
}

void TestComPort::openMissingDevice()
{
    m_port->SetPort(QStringLiteral("varnel-no-such-device"));
    QCOMPARE(portError([this] { m_port->Open(); }),
             QStringLiteral("Unable to open com port (win error code: 2)"));
    QVERIFY(!m_port->Connected());
    QVERIFY(m_events.isEmpty());
    // A later try runs the whole opening again.
    m_port->SetPort(m_pty->SlavePath());
    m_port->Open();
    QVERIFY(m_port->Connected());
}

// A second port object is refused even within one process. This is expected as root too, where
// TIOCEXCL alone would not stop the second opening.
void TestComPort::openHeldInThisProcess()
{
    m_port->Open();
    TComPort other;
    other.SetPort(m_pty->SlavePath());
    QCOMPARE(portError([&] { other.Open(); }),
             QStringLiteral("Unable to open com port (win error code: 16)"));
    QVERIFY(!other.Connected());
}

void TestComPort::openHeldByAnotherUser()
{
    // Another program holds the device exclusively. TIOCEXCL binds users
    // without CAP_SYS_ADMIN only, so as root the attempt runs in a child that
    // has dropped to "nobody".
    const int holder = ::open(m_pty->SlavePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    QVERIFY(holder >= 0);
    QCOMPARE(::ioctl(holder, TIOCEXCL), 0);
    // Releases the device on every way out, including the early returns of the checks and skips
    // below.
    const auto closeHolder = qScopeGuard([holder] { ::close(holder); });
    const QString expected = QStringLiteral("Unable to open com port (win error code: 16)");

    if (::geteuid() != 0) {
        QCOMPARE(portError([this] { m_port->Open(); }), expected);
        return;
    }
    const uid_t nobody = 65534;
    // Without this change of owner the child could be refused for lack of permission, which would
    // say nothing about the exclusive hold. The group -1 leaves the group as it is.
    if (::chown(m_pty->SlavePath().toLocal8Bit().constData(), nobody, gid_t(-1)) != 0)
        QSKIP("cannot hand the device to an unprivileged user");
    // The child only produces the message; the comparison is made in the parent, where a failure
    // is reported.
    const QString result = RunAsUser(nobody, [this] {
        TComPort attempt;
        attempt.SetPort(m_pty->SlavePath());
        return portError([&] { attempt.Open(); }).toUtf8();
    });
    if (result == QStringLiteral("cannot drop privileges"))
        QSKIP("cannot drop privileges");
    QCOMPARE(result, expected);
}

// Bytes that arrived but were not read before Close must not show up after the next Open.
void TestComPort::closeDropsPendingInput()
{
    m_port->Open();
    QVERIFY(m_pty->Send("stale bytes"));
    // They wait in the driver; the event loop does not run.
    int queued = 0;
    // Sleeps with usleep because a Qt wait would run the event loop and let the port read the
    // bytes. The loop ends when all 11 bytes of "stale bytes" are queued, or after 10'000 sleeps
    // of 1 ms.
    for (int i = 0; i < 10'000 && queued < 11; ++i) {
        ::usleep(1000);
        QCOMPARE(::ioctl(m_pty->Slave(), FIONREAD, &queued), 0);
    }
    QCOMPARE(queued, 11);
    m_port->Close();
    m_port->Open();
    // Had the stale bytes been kept, they would come before these.
    QVERIFY(m_pty->Send("fresh"));
    QTRY_COMPARE(m_link.received, QByteArray("fresh"));
}

// Signals and link notices follow real changes of state, so the repeated calls add nothing to
// either record.
void TestComPort::eventsAndLinkNotices()
{
    m_port->Open();
    m_port->Open(); // already open: nothing
    m_port->Close();
    m_port->Close(); // already closed: nothing
    QCOMPARE(m_events, (QStringList{"AfterOpen", "AfterClose"}));
    QCOMPARE(m_link.log, (QStringList{"opened", "closed"}));
}

// Giving an open port another name closes the old device and opens the new one within the call.
// The events are therefore complete when SetPort returns, without the event loop.
void TestComPort::newPortReopens()
{
    PtyPair other;
    m_port->Open();
    m_port->SetPort(m_pty->SlavePath()); // the same name: nothing
    QCOMPARE(m_events, QStringList{"AfterOpen"});
    m_port->SetPort(other.SlavePath());
    QCOMPARE(m_events, (QStringList{"AfterOpen", "AfterClose", "AfterOpen"}));
    QVERIFY(m_port->Connected());
    QVERIFY(other.Send("new"));
    QVERIFY(m_pty->Send("old"));
    QTRY_COMPARE(m_link.received, QByteArray("new"));
}

// The old device is closed before the new one is tried, so a failure leaves the port closed; it
// does not go back to the device it had.
void TestComPort::newPortThatFailsLeavesPortClosed()
{
    m_port->Open();
    QCOMPARE(portError([this] { m_port->SetPort(QStringLiteral("/nonexistent/ttyX")); }),
             QStringLiteral("Unable to open com port (win error code: 2)"));
    QVERIFY(!m_port->Connected());
    // The name that failed stays stored, so a later Open would try it again.
    QCOMPARE(m_port->Port(), QStringLiteral("/nonexistent/ttyX"));
    QCOMPARE(m_events, (QStringList{"AfterOpen", "AfterClose"}));
}

void TestComPort::factoryDeviceRunsWhileOpen()
{
    BoardFactory factory;
    factory.path = m_pty->SlavePath();
    m_port->SetDeviceFactory(&factory);
    m_port->SetPort(QStringLiteral("Board"));
    m_port->Open();
    QVERIFY(m_port->Connected());
    // The device lives exactly as long as the port is open: one after Open, none after Close.
    QCOMPARE(factory.alive, 1);
    QVERIFY(m_pty->Send("board"));
    QTRY_COMPARE(m_link.received, QByteArray("board"));
    m_port->Close();
    QCOMPARE(factory.alive, 0);

    // A name the factory does not serve is a device path as before.
    m_port->SetPort(m_pty->SlavePath());
    m_port->Open();
    QVERIFY(m_port->Connected());
    QCOMPARE(factory.alive, 0);
    // The factory is asked once per opening, before the name is treated as a path, and so sees
    // plain paths as well.
    QCOMPARE(factory.asked, (QStringList{"Board", m_pty->SlavePath()}));
}

void TestComPort::factoryDeviceThatFails_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("message");
    // With an empty path the factory throws and no Board is made. In the other row a Board exists
    // when the opening of its path fails.
    QTest::newRow("device does not start") << QString() << QStringLiteral("Unable to open com port (win error code: 19)");
    QTest::newRow("its path does not open")
        << QStringLiteral("/nonexistent/ttyX") << QStringLiteral("Unable to open com port (win error code: 2)");
}

void TestComPort::factoryDeviceThatFails()
{
    QFETCH(QString, path);
    QFETCH(QString, message);
    BoardFactory factory;
    factory.path = path;
    m_port->SetDeviceFactory(&factory);
    m_port->SetPort(QStringLiteral("Board"));
    QCOMPARE(portError([this] { m_port->Open(); }), message);
    QVERIFY(!m_port->Connected());
    // For the second row this shows that the device already created was destroyed again on the
    // failure.
    QCOMPARE(factory.alive, 0);
    QVERIFY(m_events.isEmpty());
}

// Each row pairs a change with a check on the device's termios that must be false before the
// change and true after it.
void TestComPort::settingReachesDeviceAtOnce_data()
{
    QTest::addColumn<PortChange>("change");
    QTest::addColumn<TermiosCheck>("check");
    // Wraps an edit of the flow control: it starts from the port's present value, so the fields
    // that the edit leaves alone keep theirs.
    auto flow = [](auto edit) {
        return PortChange([edit](TComPort &p) {
            TComFlowControl f = p.FlowControl();
            edit(f);
            p.SetFlowControl(f);
        });
    };
    QTest::newRow("9600 bit/s")
        << PortChange([](TComPort &p) { p.SetBaudRate(TBaudRate::br9600); })
        << TermiosCheck([](const termios &t) { return ::cfgetospeed(&t) == B9600; });
    // The rate comes from CustomBaudRate, which nobody sets here and which starts at 9600.
    QTest::newRow("custom is 9600 bit/s")
        << PortChange([](TComPort &p) { p.SetBaudRate(TBaudRate::brCustom); })
        << TermiosCheck([](const termios &t) { return ::cfgetospeed(&t) == B9600; });
    QTest::newRow("57600 bit/s")
        << PortChange([](TComPort &p) { p.SetBaudRate(TBaudRate::br57600); })
        << TermiosCheck([](const termios &t) { return ::cfgetospeed(&t) == B57600; });
    QTest::newRow("two stop bits")
        << PortChange([](TComPort &p) { p.SetStopBits(TStopBits::sbTwoStopBits); })
        << TermiosCheck([](const termios &t) { return (t.c_cflag & CSTOPB) != 0; });
    QTest::newRow("hardware")
        << flow([](TComFlowControl &f) { f = WithFlowControl(f, TFlowControl::fcHardware); })
        << TermiosCheck([](const termios &t) {
               // Hardware flow control must come without XON/XOFF, so both sides are checked.
               return (t.c_cflag & CRTSCTS) && !(t.c_iflag & (IXON | IXOFF));
           });
    QTest::newRow("software")
        << flow([](TComFlowControl &f) { f = WithFlowControl(f, TFlowControl::fcSoftware); })
        << TermiosCheck([](const termios &t) {
               // 17 and 19 are the customary XON and XOFF bytes. IXANY must be off, or any
               // received byte would restart stopped output.
               return !(t.c_cflag & CRTSCTS) && (t.c_iflag & IXON) && (t.c_iflag & IXOFF)
                      && !(t.c_iflag & IXANY) && t.c_cc[VSTART] == 17 && t.c_cc[VSTOP] == 19;
           });
    QTest::newRow("XON/XOFF on output only, own bytes")
        << flow([](TComFlowControl &f) { f.XonXoffOut = true; f.XonChar = 'A'; f.XoffChar = 'B'; })
        << TermiosCheck([](const termios &t) {
               return (t.c_iflag & IXON) && !(t.c_iflag & IXOFF) && t.c_cc[VSTART] == 'A'
                      && t.c_cc[VSTOP] == 'B';
           });
    QTest::newRow("parity check")
        << PortChange([](TComPort &p) { TComParity q; q.Check = true; p.SetParity(q); })
        << TermiosCheck([](const termios &t) { return (t.c_iflag & INPCK) != 0; });
}

void TestComPort::settingReachesDeviceAtOnce()
{
    QFETCH(PortChange, change);
    QFETCH(TermiosCheck, check);
    m_port->Open();
    // Without this a row could pass although its change did nothing.
    QVERIFY(!check(m_pty->SlaveTermios()));
    change(*m_port);
    // The event loop does not run between the change and this check, so the setter itself must
    // have reached the device.
    QVERIFY(check(m_pty->SlaveTermios()));
    QVERIFY(m_port->Connected());
}

// Batches nest: two BeginUpdate calls take two EndUpdate calls, and the settings stored in between
// reach the device at the last of them.
void TestComPort::batchPushesOnceAtEnd()
{
    m_port->Open();
    m_port->BeginUpdate();
    m_port->BeginUpdate();
    m_port->SetBaudRate(TBaudRate::br9600);
    m_port->SetStopBits(TStopBits::sbTwoStopBits);
    m_port->EndUpdate();
    termios t = m_pty->SlaveTermios();
    QCOMPARE(::cfgetospeed(&t), speed_t(B115200)); // the outer batch is still open
    m_port->EndUpdate();
    t = m_pty->SlaveTermios();
    QCOMPARE(::cfgetospeed(&t), speed_t(B9600));
    QVERIFY(t.c_cflag & CSTOPB);
    // The surplus call must not push the count below zero, or a later batch would not be counted
    // right.
    m_port->EndUpdate(); // unbalanced: nothing
}

void TestComPort::storedWhileClosedTakesEffectAtOpen()
{
    m_port->SetBaudRate(TBaudRate::br57600);
    QVERIFY(!m_port->Connected());
    termios t = m_pty->SlaveTermios();
    // Makes sure that the line does not already run at this rate, so that the check after Open
    // proves something.
    QVERIFY(::cfgetospeed(&t) != B57600);
    m_port->Open();
    t = m_pty->SlaveTermios();
    QCOMPARE(::cfgetospeed(&t), speed_t(B57600));
}

void TestComPort::refusedSetting_data()
{
    QTest::addColumn<PortChange>("change");
    // A pseudo-terminal keeps 8 data bits and no parity whatever it is told.
    QTest::newRow("7 data bits")
        << PortChange([](TComPort &p) { p.SetDataBits(TDataBits::dbSeven); });
    QTest::newRow("odd parity")
        << PortChange([](TComPort &p) { TComParity q; q.Bits = TParityBits::prOdd; p.SetParity(q); });
    QTest::newRow("mark parity")
        << PortChange([](TComPort &p) { TComParity q; q.Bits = TParityBits::prMark; p.SetParity(q); });
    // termios has no 1.5 stop bits and no DSR flow control.
    QTest::newRow("1.5 stop bits")
        << PortChange([](TComPort &p) { p.SetStopBits(TStopBits::sbOne5StopBits); });
    QTest::newRow("DSR output flow")
        << PortChange([](TComPort &p) { TComFlowControl f; f.OutDSRFlow = true; p.SetFlowControl(f); });
}

// A setting the device does not take raises an error and leaves the line as it was. On this
// platform tcsetattr reports success if it could make even one of the changes, so its return value
// alone does not show such a refusal.
void TestComPort::refusedSetting()
{
    QFETCH(PortChange, change);
    m_port->Open();
    // Moves the line away from the starting 115200, so that a return to the former line can be
    // told from a return to the starting settings.
    m_port->SetBaudRate(TBaudRate::br9600);
    QCOMPARE(portError([&] { change(*m_port); }), kSetState);
    // The port stays open and the device keeps its former line.
    QVERIFY(m_port->Connected());
    const termios t = m_pty->SlaveTermios();
    QCOMPARE(::cfgetospeed(&t), speed_t(B9600));
    // Also rules out a partly applied change: still 8 data bits, no parity and one stop bit.
    QCOMPARE(t.c_cflag & (CSIZE | PARENB | CSTOPB), tcflag_t(CS8));

    // The stored setting holds the new value, so the next opening fails alike.
    m_port->Close();
    // Clears the record of the first opening and closing, so the check below sees just what the
    // failing Open emits, which must be nothing.
    m_events.clear();
    QCOMPARE(portError([this] { m_port->Open(); }), kSetState);
    QVERIFY(!m_port->Connected());
    QVERIFY(m_events.isEmpty());
    TComPort probe; // the device was released
    probe.SetPort(m_pty->SlavePath());
    // If the first port still held the device, this would raise an error, as it does for a second
    // port in the same process.
    probe.Open();
}

void TestComPort::discardNull()
{
    m_port->SetDiscardNull(true);
    m_port->Open();
    // The length is given because the text holds null bytes and would otherwise end at the first
    // one, after "a".
    QVERIFY(m_pty->Send(QByteArray("a\0b\0\0c", 6)));
    QTRY_COMPARE(m_link.received, QByteArray("abc"));
    // Changed while the port is open, and it must hold for the very next bytes.
    m_port->SetDiscardNull(false);
    QVERIFY(m_pty->Send(QByteArray("\0", 1)));
    QTRY_COMPARE(m_link.received, QByteArray("abc\0", 4));
}

// The link stores "first" and then throws. The port passes the message on through RxError, stays
// open and delivers the next chunk as usual.
void TestComPort::linkExceptionReportedAndReceptionGoesOn()
{
    m_link.throwOnce = true;
    m_port->Open();
    QVERIFY(m_pty->Send("first"));
    QTRY_COMPARE(m_rxErrors, QStringList{"link failed"});
    QVERIFY(m_port->Connected());
    QVERIFY(m_pty->Send("second"));
    QTRY_COMPARE(m_link.received, QByteArray("firstsecond"));
    QCOMPARE(m_rxErrors.size(), 1);
}

void TestComPort::hangUpClosesOnceAndStaysIdle()
{
    m_port->Open();
    QByteArray stream;
    for (int i = 0; i < 20; ++i) {
        stream += frame(char('a' + i));
        QVERIFY(m_pty->Send(frame(char('a' + i))));
        QTest::qWait(1);
    }
    // Everything must have been read before the master closes, because the hang-up throws away
    // what is still queued.
    QTRY_COMPARE(m_link.received.size(), stream.size());
    m_pty->CloseMaster();

    QTRY_VERIFY(!m_port->Connected());
    // One loss gives one message and one AfterClose, however many errors the line reports.
    QCOMPARE(m_rxErrors, QStringList{"ReadFile function failed (win error code: 5)"});
    QCOMPARE(m_events, (QStringList{"AfterOpen", "AfterClose"}));
    QCOMPARE(m_link.received, stream);

    // Qt can report a hang-up as a burst of errors; none may keep the loop busy.
    const double before = cpuSeconds();
    // The loop runs for half a second with the port closed. A notifier left active on the dead
    // line would keep it spinning and use close to 0.5 s of CPU, far above the limit of 0.1 s.
    QTest::qWait(500);
    const double used = cpuSeconds() - before;
    QVERIFY2(used < 0.1, qPrintable(QStringLiteral("%1 s of CPU while idle").arg(used)));
    QCOMPARE(m_rxErrors.size(), 1);

    // The device comes back under a new name; the port opens and receives.
    PtyPair back;
    m_port->SetPort(back.SlavePath());
    m_port->Open();
    QVERIFY(back.Send("again"));
    QTRY_COMPARE(m_link.received, stream + "again");
}

void TestComPort::hangUpCodeIsNotALeftoverErrno_data()
{
    QTest::addColumn<int>("leftover");
    QTest::newRow("EAGAIN of a non-blocking read") << int(EAGAIN);
    QTest::newRow("EBADF") << int(EBADF);
    QTest::newRow("ENXIO") << int(ENXIO);
}

// A read of a hung-up line finds the end and sets no errno; what an earlier
// call on this thread left there is not the code of the loss.
void TestComPort::hangUpCodeIsNotALeftoverErrno()
{
    QFETCH(int, leftover);
    m_port->Open();
    QVERIFY(m_pty->Send("U"));
    // Waits until a normal read has taken place, so that the line is lost in mid-operation and not
    // right after opening.
    QTRY_COMPARE(m_link.received, QByteArray("U"));
    m_pty->CloseMaster();
    // Set last, just before the event loop runs, so that the wrong code is in place when the port
    // comes to notice the hang-up.
    errno = leftover;
    QTRY_VERIFY(!m_port->Connected());
    QCOMPARE(m_rxErrors, QStringList{"ReadFile function failed (win error code: 5)"});
}

void TestComPort::bytesQueuedAtHangUpAreNeverRead_data()
{
    QTest::addColumn<bool>("drainFirst");
    QTest::newRow("device closes with bytes queued") << false;
    QTest::newRow("device waits for the reader") << true;
}

// A device that closes its pseudo-terminal while bytes wait in the line's
// input queue takes them with it: the kernel flushes the queue at the
// hang-up, so the port never reads them. Every byte still queued is one
// the port did not get, and every byte it got reached the links.
void TestComPort::bytesQueuedAtHangUpAreNeverRead()
{
    QFETCH(bool, drainFirst);
    m_port->Open();
    QByteArray first;
    for (int i = 0; i < 10; ++i)
        first += frame(char('a' + i));
    QVERIFY(m_pty->Send(first));
    QTRY_COMPARE(m_link.received, first);

    // The port reads only from the event loop, which does not run here.
    QByteArray rest;
    // Capital letters set these frames apart from the first ten, which use small ones.
    for (int i = 0; i < 20; ++i)
        rest += frame(char('A' + i));
    QVERIFY(m_pty->Send(rest));
    int queued = 0;
    // As long as the event loop stands still the bytes pile up in the driver; the loop waits for
    // all 560 of them.
    for (int i = 0; i < 10'000 && queued < rest.size(); ++i) {
        ::usleep(1000);
        QCOMPARE(::ioctl(m_pty->Slave(), FIONREAD, &queued), 0);
    }
    QCOMPARE(queued, int(rest.size()));
    // Here the loop runs before the hang-up, so the port empties the queue and nothing is left to
    // lose.
    if (drainFirst) {
        QTRY_COMPARE(m_link.received, first + rest);
        QCOMPARE(::ioctl(m_pty->Slave(), FIONREAD, &queued), 0);
        QCOMPARE(queued, 0);
    }
    m_pty->CloseMaster();
    QTRY_VERIFY(!m_port->Connected());
    // Every byte sent is accounted for. The first batch is 280 bytes and the second 560: without
    // draining 280 were received and 560 were queued, with draining all 840 were received.
    QCOMPARE(m_link.received.size() + (drainFirst ? 0 : queued), first.size() + rest.size());
    QCOMPARE(m_link.received, drainFirst ? first + rest : first);
}

void TestComPort::writeSendsExactBytes()
{
    m_port->Open();
    QByteArray all;
    // All byte values go through, among them line feed, carriage return, XON and XOFF, which a
    // line with output processing or flow control could alter or swallow.
    for (int b = 0; b < 256; ++b)
        all += char(b);
    m_port->Write(all);
    m_port->Write(QByteArray());
    // Whatever the empty write sent would come before the next write's bytes.
    m_port->Write("end");
    QCOMPARE(m_pty->Receive(all.size() + 3), all + "end");
}

// The same error is expected from a port that was never opened and from one that was opened and
// closed again.
void TestComPort::writeOnClosedPort()
{
    m_port->Write(QByteArray()); // empty: nothing, even when closed
    QCOMPARE(portError([this] { m_port->Write("AB"); }),
             QStringLiteral("WriteFile function failed (win error code: 9)"));
    m_port->Open();
    m_port->Close();
    QCOMPARE(portError([this] { m_port->Write("AB"); }),
             QStringLiteral("WriteFile function failed (win error code: 9)"));
}

void TestComPort::writeTimeOutLeavesPortUsable()
{
    // The device does not read: the write cannot end within its limit.
    TComTimeouts timeouts;
    timeouts.WriteTotalConstant = 200;
    // With a multiplier of 0 the limit does not grow with the size of the write, so the large
    // block below has no more time than a small one.
    timeouts.WriteTotalMultiplier = 0;
    m_port->SetTimeouts(timeouts);
    m_port->Open();
    // 1 << 20 is 1'048'576 bytes, far more than the line holds while nobody reads, so the write is
    // bound to get stuck.
    QCOMPARE(portError([this] { m_port->Write(QByteArray(1 << 20, 'x')); }),
             QStringLiteral("WriteFile function failed (win error code: 110)"));
    QVERIFY(m_port->Connected());

    // What did get through is read; the rest was dropped, and the port writes
    // again: its next bytes follow what got through.
    QByteArray through = m_pty->Drain(); // room for the next write
    m_port->Write("AB");
    // Each try appends what has newly arrived, so bytes drained in earlier tries are kept while
    // the test waits for the ending.
    QTRY_VERIFY_WITH_TIMEOUT((through += m_pty->Drain()).endsWith("AB"), 10000);
    through.chop(2);
    QVERIFY(through.size() < (1 << 20));
    // With "AB" cut off, just 'x' may remain: a part of the block, without foreign bytes and
    // shorter than the whole.
    QCOMPARE(through.count('x'), through.size());
}

void TestComPort::bytesReceivedDuringWriteFollowIt_data()
{
    QTest::addColumn<bool>("deviceReads");
    QTest::newRow("write ends") << true;
    QTest::newRow("write times out") << false;
}

void TestComPort::bytesReceivedDuringWriteFollowIt()
{
    // While the write waits, the device sends; those bytes reach the links
    // once the write is over, however it ended, without waiting for more.
    QFETCH(bool, deviceReads);
    TComTimeouts timeouts;
    // The long limit leaves the device time to read the whole block; the short one runs out
    // because nothing is read.
    timeouts.WriteTotalConstant = deviceReads ? 10000 : 400;
    timeouts.WriteTotalMultiplier = 0;
    m_port->SetTimeouts(timeouts);
    m_port->Open();
    const QByteArray block(1 << 20, 'x');
    // The thread gets the bare descriptor and the size by value and does not touch the port or the
    // test's members.
    const int master = m_pty->Master();
    // The device needs a thread of its own because Write holds this one until it has finished or
    // timed out.
    std::thread device([master, deviceReads, size = block.size()] {
        // Once the write's first bytes arrive, the write is under way.
        pollfd started{master, POLLIN, 0};
        ::poll(&started, 1, 10000);
        [[maybe_unused]] const ssize_t sent = ::write(master, "incoming", 8);
        char buf[4096];
        // When the device is not to read, the loop is skipped and the write stays stuck until its
        // limit. Otherwise it reads until the whole block has arrived.
        for (qsizetype got = 0; deviceReads && got < size;) {
            // A read that gives nothing or fails is tried again after 1 ms; only received bytes
            // count towards the end.
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n > 0)
                got += n;
            else
                ::usleep(1000);
        }
    });
    const QString error = portError([&] { m_port->Write(block); });
    // Joined before the comparison, because a failing QCOMPARE returns at once, and destroying a
    // thread that is still joinable ends the program. portError catches the time-out, so this line
    // is reached in that case too.
    device.join();
    QCOMPARE(error, deviceReads ? QString()
                                : QStringLiteral("WriteFile function failed (win error code: 110)"));
    // The device sends nothing more after this, so the port must notice by itself the bytes that
    // came in while it was writing.
    QTRY_COMPARE(m_link.received, QByteArray("incoming"));
}

// Supplies an application object without a GUI; the event loop it allows is what the port's
// reception and the QTRY waits depend on.
QTEST_GUILESS_MAIN(TestComPort)
#include "tst_comport.moc"
