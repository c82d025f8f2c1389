/*
 * Tests how a set of picked serial settings is read from a TComPort, applied to it and shown as a
 * line of text. SetupChoiceOf takes the values in force, a test changes some of them, and
 * ApplySetupChoice writes them back. With the port closed the results are read from the port
 * object; with it open they are read from the termios of a pseudo-terminal, which shows what
 * reached the device. The open-port tests also pin the order of work: the port name goes first,
 * and a failure there stops the rest.
 */
#include "../PtyPair.h"
#include "ComSetupChoice.h"
#include "EComPort.h"
#include "ComLineText.h"
#include "FlowControlSummary.h"
#include "TComPort.h"

#include <QTest>
#include <functional>

using PortChange = std::function<void(TComPort &)>;
// These types travel through test tables as QVariant values, the std::function included, so that a
// row can carry code to run on the port.
Q_DECLARE_METATYPE(PortChange)
Q_DECLARE_METATYPE(ComSetupChoice)
Q_DECLARE_METATYPE(TComParity)
Q_DECLARE_METATYPE(TComFlowControl)

namespace {

// The arguments run data, stop, parity, whereas LineText takes data, parity, stop. The enum types
// differ, so a mix-up does not compile.
ComSetupChoice choice(const QString &port, TBaudRate baud, TDataBits data, TStopBits stop,
                      TParityBits parity, TFlowControl flow)
{
    return {port, baud, data, stop, parity, flow};
}

// Builds expected flags from a summary. Passing from keeps the flags a summary does not cover,
// such as DTR control.
TComFlowControl flowOf(TFlowControl summary, TComFlowControl from = {})
{
    return WithFlowControl(from, summary);
}

} // namespace

class TestComSetup : public QObject {
    Q_OBJECT
private slots:
    void currentValues();
    void applyWhileClosed_data();
    void applyWhileClosed();
    void newRateWhileOpenReachesLine();
    void newPortWhileOpenReopensAndSetsUpNewDevice();
    void failedChoiceStopsLaterOnesAndEndsBatch();
    void lineText_data();
    void lineText();
};

void TestComSetup::currentValues()
{
    TComPort port;
    // A port nobody has configured yet reads as COM1, 115200, eight data bits, no parity, one stop
    // bit and no flow control; the later rows start from these values.
    QCOMPARE(SetupChoiceOf(port), choice("COM1", TBaudRate::br115200, TDataBits::dbEight,
                                         TStopBits::sbOneStopBit, TParityBits::prNone,
                                         TFlowControl::fcNone));
    // The port stores single flags while the choice holds a summary, so this checks that the
    // summary is worked out from the flags.
    port.SetFlowControl(flowOf(TFlowControl::fcHardware));
    QCOMPARE(SetupChoiceOf(port).FlowControl, TFlowControl::fcHardware);
}

void TestComSetup::applyWhileClosed_data()
{
    // before prepares the port and picked is then applied. Port, parity and flow have columns of
    // their own because the outcome may differ from the pick; the other three settings are
    // compared with picked directly.
    QTest::addColumn<PortChange>("before");
    QTest::addColumn<ComSetupChoice>("picked");
    QTest::addColumn<QString>("port");
    QTest::addColumn<TComParity>("parity");
    QTest::addColumn<TComFlowControl>("flow");
    // A callable that does nothing, since calling an empty std::function would throw.
    const PortChange none = [](TComPort &) {};
    auto parity = [](TParityBits bits, bool check = false) {
        TComParity p;
        p.Bits = bits;
        p.Check = check;
        return p;
    };
    // XON on output alone has no named summary, so it reads as Custom.
    TComFlowControl xonOutOnly;
    xonOutOnly.XonXoffOut = true;
    TComFlowControl dtrOn;
    dtrOn.ControlDTR = TDTRFlowControl::dtrEnable;

    QTest::newRow("what is in force")
        << none << choice("COM1", TBaudRate::br115200, TDataBits::dbEight, TStopBits::sbOneStopBit, TParityBits::prNone, TFlowControl::fcNone)
        << "COM1" << TComParity{} << TComFlowControl{};
    QTest::newRow("every list changed")
        << none << choice("COM7", TBaudRate::br9600, TDataBits::dbSeven, TStopBits::sbTwoStopBits, TParityBits::prEven, TFlowControl::fcHardware)
        << "COM7" << parity(TParityBits::prEven) << flowOf(TFlowControl::fcHardware);
    QTest::newRow("custom rate")
        << none << choice("COM1", TBaudRate::brCustom, TDataBits::dbEight, TStopBits::sbOneStopBit, TParityBits::prNone, TFlowControl::fcNone)
        << "COM1" << TComParity{} << TComFlowControl{};
    // An empty port name means that nothing was picked: COM1 stays, while the other settings of
    // the same choice are still applied.
    QTest::newRow("no port picked keeps the name")
        << none << choice("", TBaudRate::br2400, TDataBits::dbFive, TStopBits::sbOne5StopBits, TParityBits::prSpace, TFlowControl::fcSoftware)
        << "COM1" << parity(TParityBits::prSpace) << flowOf(TFlowControl::fcSoftware);
    // Check is on beforehand and must still be on afterwards, while Bits goes from prNone to
    // prOdd.
    QTest::newRow("parity sets the bits only")
        << PortChange([&](TComPort &p) { p.SetParity(parity(TParityBits::prNone, true)); })
        << choice("COM1", TBaudRate::br115200, TDataBits::dbEight, TStopBits::sbOneStopBit, TParityBits::prOdd, TFlowControl::fcNone)
        << "COM1" << parity(TParityBits::prOdd, true) << TComFlowControl{};
    // Custom stands for whatever flags are set, so applying it must not clear XonXoffOut.
    QTest::newRow("custom flow leaves the flags")
        << PortChange([=](TComPort &p) { p.SetFlowControl(xonOutOnly); })
        << choice("COM1", TBaudRate::br115200, TDataBits::dbEight, TStopBits::sbOneStopBit, TParityBits::prNone, TFlowControl::fcCustom)
        << "COM1" << TComParity{} << xonOutOnly;
    // Going from Hardware to None takes back the RTS handshake and CTS but leaves ControlDTR
    // enabled, so the result equals dtrOn.
    QTest::newRow("none after hardware, DTR untouched")
        << PortChange([=](TComPort &p) { p.SetFlowControl(flowOf(TFlowControl::fcHardware, dtrOn)); })
        << choice("COM1", TBaudRate::br115200, TDataBits::dbEight, TStopBits::sbOneStopBit, TParityBits::prNone, TFlowControl::fcNone)
        << "COM1" << TComParity{} << dtrOn;
}

void TestComSetup::applyWhileClosed()
{
    QFETCH(PortChange, before);
    QFETCH(ComSetupChoice, picked);
    QFETCH(QString, port);
    QFETCH(TComParity, parity);
    QFETCH(TComFlowControl, flow);
    TComPort com;
    before(com);
    ApplySetupChoice(com, picked);
    // Applying a choice to a closed port stores the settings and does not open it.
    QVERIFY(!com.Connected());
    QCOMPARE(com.Port(), port);
    QCOMPARE(com.BaudRate(), picked.BaudRate);
    QCOMPARE(com.DataBits(), picked.DataBits);
    QCOMPARE(com.StopBits(), picked.StopBits);
    QVERIFY(com.Parity() == parity);
    QVERIFY(com.FlowControl() == flow);
}

void TestComSetup::newRateWhileOpenReachesLine()
{
    PtyPair pty;
    QStringList events; // outlives the port, whose destructor closes it
    TComPort com;
    com.SetPort(pty.SlavePath());
    QObject::connect(&com, &TComPort::AfterClose, [&] { events << "close"; });
    com.Open();
    // Starting from the values in force leaves the rate as the one difference, so nothing else in
    // the choice asks for a change.
    ComSetupChoice picked = SetupChoiceOf(com);
    picked.BaudRate = TBaudRate::br9600;
    ApplySetupChoice(com, picked);
    QVERIFY(com.Connected());
    // The new rate must go to the line without a close, and so without a reopen.
    QVERIFY(events.isEmpty());
    // The rate is read from the slave side of the terminal and not from com, which would merely
    // echo the stored setting.
    const termios t = pty.SlaveTermios();
    QCOMPARE(::cfgetospeed(&t), speed_t(B9600));
}

void TestComSetup::newPortWhileOpenReopensAndSetsUpNewDevice()
{
    PtyPair first;
    PtyPair second;
    QStringList events; // outlives the port, whose destructor closes it
    TComPort com;
    com.SetPort(first.SlavePath());
    QObject::connect(&com, &TComPort::AfterOpen, [&] { events << "open"; });
    QObject::connect(&com, &TComPort::AfterClose, [&] { events << "close"; });
    com.Open();
    ComSetupChoice picked = SetupChoiceOf(com);
    picked.Port = second.SlavePath();
    // Two stop bits differ from the default, so CSTOPB on the second terminal proves that the new
    // device was set up with the choice.
    picked.StopBits = TStopBits::sbTwoStopBits;
    ApplySetupChoice(com, picked);
    // Exactly one reopen: the first open, then the close and open caused by the new name. Further
    // events would mean that other settings reopened the port as well.
    QCOMPARE(events, (QStringList{"open", "close", "open"}));
    QVERIFY(com.Connected());
    QVERIFY(second.SlaveTermios().c_cflag & CSTOPB);
}

void TestComSetup::failedChoiceStopsLaterOnesAndEndsBatch()
{
    PtyPair pty;
    TComPort com;
    com.SetPort(pty.SlavePath());
    com.Open();
    ComSetupChoice picked = SetupChoiceOf(com);
    // Opening a path that does not exist fails with ENOENT, which is 2 on Linux and appears as the
    // code in the message.
    picked.Port = QStringLiteral("/nonexistent/ttyX");
    picked.BaudRate = TBaudRate::br9600;
    QString error;
    // If nothing is thrown, error stays empty and the comparison below fails.
    try {
        ApplySetupChoice(com, picked);
    } catch (const EComPort &e) {
        error = e.Message();
    }
    QCOMPARE(error, QStringLiteral("Unable to open com port (win error code: 2)"));
    // The old port is closed before the new one is tried, so a failed open leaves the port closed
    // under the new name.
    QVERIFY(!com.Connected());
    QCOMPARE(com.Port(), picked.Port);
    // The rate comes after the port name, so br9600 was not reached and the old rate stands.
    QCOMPARE(com.BaudRate(), TBaudRate::br115200);

    // The batch was ended: a setting made now reaches the device at once.
    com.SetPort(pty.SlavePath());
    com.Open();
    // The rate is set after Open on purpose: the open itself could set up the line even if setting
    // changes were still being held back.
    com.SetBaudRate(TBaudRate::br9600);
    const termios t = pty.SlaveTermios();
    QCOMPARE(::cfgetospeed(&t), speed_t(B9600));
}

void TestComSetup::lineText_data()
{
    // The enums are carried as int and cast back in lineText. The rate is a plain number, so rows
    // can use rates such as 50 that have no entry among the listed rates.
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("dataBits");
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("stopBits");
    QTest::addColumn<int>("flow");
    QTest::addColumn<QString>("text");
    // The text is the rate, then data bits, parity letter and stop bits run together. Flow control
    // None adds nothing.
    QTest::newRow("start") << 115200 << int(TDataBits::dbEight) << int(TParityBits::prNone)
                           << int(TStopBits::sbOneStopBit) << int(TFlowControl::fcNone) << "115200 8N1";
    QTest::newRow("even, two stop bits") << 9600 << int(TDataBits::dbSeven) << int(TParityBits::prEven)
                                         << int(TStopBits::sbTwoStopBits) << int(TFlowControl::fcNone)
                                         << "9600 7E2";
    // Space gives S and one and a half stop bits give 1.5, hence 5S1.5.
    QTest::newRow("space, one and a half") << 50 << int(TDataBits::dbFive) << int(TParityBits::prSpace)
                                           << int(TStopBits::sbOne5StopBits) << int(TFlowControl::fcNone)
                                           << "50 5S1.5";
    // Flow control other than None is appended after a comma with its list text.
    QTest::newRow("hardware flow") << 3000000 << int(TDataBits::dbEight) << int(TParityBits::prMark)
                                   << int(TStopBits::sbOneStopBit) << int(TFlowControl::fcHardware)
                                   << "3000000 8M1, flow control Hardware";
}

void TestComSetup::lineText()
{
    QFETCH(int, rate);
    QFETCH(int, dataBits);
    QFETCH(int, parity);
    QFETCH(int, stopBits);
    QFETCH(int, flow);
    QFETCH(QString, text);
    QCOMPARE(LineText(rate, TDataBits(dataBits), TParityBits(parity), TStopBits(stopBits),
                      flowOf(TFlowControl(flow))),
             text);
}

QTEST_MAIN(TestComSetup)
#include "tst_comsetup.moc"
