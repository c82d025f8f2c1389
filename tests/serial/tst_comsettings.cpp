/*
 * Table-driven Qt tests for the helpers around serial settings: the texts and numbers behind the
 * setting enums, the summary of flow-control flags as one of four choices, port listing and
 * sorting, device paths, and the mapping of Qt port errors to errno values. A slot ending in _data
 * fills rows that the slot of the same name fetches and compares with the helper's result. Flow
 * control is checked both ways, from flags to summary and from a picked summary back to flags. The
 * port tests touch the real system: a pseudo-terminal, temporary links and the machine's own port
 * list.
 */
#include "ComDevicePath.h"
#include "ComEnums.h"
#include "ComPortList.h"
#include "EComPort.h"
#include "FlowControlSummary.h"
#include "SerialSystemCode.h"
#include "VirtualPorts.h"
#include "../PtyPair.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QSerialPortInfo>
#include <QTest>
#include <cerrno>

// Qt Test keeps table cells as QVariant values, so a type used with addColumn and QFETCH has to be
// known to the meta-type system.
Q_DECLARE_METATYPE(TFlowControl)
Q_DECLARE_METATYPE(TRTSFlowControl)
Q_DECLARE_METATYPE(TDTRFlowControl)
Q_DECLARE_METATYPE(QSerialPort::SerialPortError)

class TestComSettings : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs the slots in this order and calls a slot's _data partner first to build its
    // rows.
    void dialogTexts();
    void baudRateValues();
    void flowControlSummary_data();
    void flowControlSummary();
    void pickingASummary_data();
    void pickingASummary();
    void portNamesSorted_data();
    void portNamesSorted();
    void systemPortList();
    void virtualPortsAreLiveDeviceLinks();
    void devicePath_data();
    void devicePath();
    void systemCode_data();
    void systemCode();
};

void TestComSettings::dialogTexts()
{
    // The lists are compared whole, so a moved, added or renamed entry fails. The ComText checks
    // at the end tie single enum values to entries of these lists.
    QCOMPARE(BaudRateTexts(),
             (QStringList{"Custom", "110", "300", "600", "1200", "2400", "4800", "9600", "14400",
                          "19200", "38400", "56000", "57600", "115200", "128000", "256000"}));
    QCOMPARE(DataBitsTexts(), (QStringList{"5", "6", "7", "8"}));
    QCOMPARE(StopBitsTexts(), (QStringList{"1", "1.5", "2"}));
    QCOMPARE(ParityTexts(), (QStringList{"None", "Odd", "Even", "Mark", "Space"}));
    QCOMPARE(FlowControlTexts(), (QStringList{"Hardware", "Software", "None", "Custom"}));
    QCOMPARE(ComText(TBaudRate::br115200), QStringLiteral("115200"));
    QCOMPARE(ComText(TStopBits::sbOne5StopBits), QStringLiteral("1.5"));
    QCOMPARE(ComText(TParityBits::prSpace), QStringLiteral("Space"));
    QCOMPARE(ComText(TFlowControl::fcCustom), QStringLiteral("Custom"));
}

void TestComSettings::baudRateValues()
{
    // The second argument is the custom rate: brCustom returns it, while br110 gives 110 although
    // 9600 is passed.
    QCOMPARE(BaudRateValue(TBaudRate::brCustom, 9600), 9600);
    QCOMPARE(BaudRateValue(TBaudRate::br110, 9600), 110);
    QCOMPARE(BaudRateValue(TBaudRate::br56000, 9600), 56000);
    QCOMPARE(BaudRateValue(TBaudRate::br256000, 9600), 256000);
    QCOMPARE(DataBitsValue(TDataBits::dbFive), 5);
    QCOMPARE(DataBitsValue(TDataBits::dbEight), 8);
}

void TestComSettings::flowControlSummary_data()
{
    // The first six columns are the flags put into the structure; summary is the answer expected
    // for them.
    QTest::addColumn<TRTSFlowControl>("rts");
    QTest::addColumn<bool>("cts");
    QTest::addColumn<bool>("xonOut");
    QTest::addColumn<bool>("xonIn");
    QTest::addColumn<TDTRFlowControl>("dtr");
    QTest::addColumn<bool>("dsr");
    QTest::addColumn<TFlowControl>("summary");
    using R = TRTSFlowControl;
    using D = TDTRFlowControl;
    using F = TFlowControl;
    QTest::newRow("start-up") << R::rtsDisable << false << false << false << D::dtrDisable << false << F::fcNone;
    QTest::newRow("hardware") << R::rtsHandshake << true << false << false << D::dtrDisable << false << F::fcHardware;
    QTest::newRow("software") << R::rtsDisable << false << true << true << D::dtrDisable << false << F::fcSoftware;
    // DTR handshake and DSR flow are both on here, yet the answer stays fcNone: the summary
    // depends on RTS, CTS and the two XON flags.
    QTest::newRow("DTR and DSR do not count")
        << R::rtsDisable << false << false << false << D::dtrHandshake << true << F::fcNone;
    QTest::newRow("hardware, DTR active") << R::rtsHandshake << true << false << false << D::dtrEnable << false << F::fcHardware;
    // Hardware needs the RTS handshake and CTS together with both XON flags off; one departure
    // from that pattern is enough for fcCustom.
    QTest::newRow("handshake without CTS") << R::rtsHandshake << false << false << false << D::dtrDisable << false << F::fcCustom;
    QTest::newRow("CTS without handshake") << R::rtsDisable << true << false << false << D::dtrDisable << false << F::fcCustom;
    QTest::newRow("hardware plus XON") << R::rtsHandshake << true << true << true << D::dtrDisable << false << F::fcCustom;
    QTest::newRow("XON on output only") << R::rtsDisable << false << true << false << D::dtrDisable << false << F::fcCustom;
    QTest::newRow("XON on input only") << R::rtsDisable << false << false << true << D::dtrDisable << false << F::fcCustom;
    // fcNone needs rtsDisable, so RTS held active with everything else off already counts as
    // Custom.
    QTest::newRow("RTS active") << R::rtsEnable << false << false << false << D::dtrDisable << false << F::fcCustom;
    // Both XON flags match Software, but that summary needs rtsDisable as well.
    QTest::newRow("RTS toggle, software") << R::rtsToggle << false << true << true << D::dtrDisable << false << F::fcCustom;
}

void TestComSettings::flowControlSummary()
{
    QFETCH(TRTSFlowControl, rts);
    QFETCH(bool, cts);
    QFETCH(bool, xonOut);
    QFETCH(bool, xonIn);
    QFETCH(TDTRFlowControl, dtr);
    QFETCH(bool, dsr);
    QFETCH(TFlowControl, summary);
    // Fields without a column keep their defaults, so a row's outcome rests on its six flags.
    TComFlowControl flow;
    flow.ControlRTS = rts;
    flow.OutCTSFlow = cts;
    flow.XonXoffOut = xonOut;
    flow.XonXoffIn = xonIn;
    flow.ControlDTR = dtr;
    flow.OutDSRFlow = dsr;
    QCOMPARE(FlowControlOf(flow), summary);
}

void TestComSettings::pickingASummary_data()
{
    QTest::addColumn<TFlowControl>("picked");
    QTest::newRow("Hardware") << TFlowControl::fcHardware;
    QTest::newRow("Software") << TFlowControl::fcSoftware;
    QTest::newRow("None") << TFlowControl::fcNone;
    QTest::newRow("Custom") << TFlowControl::fcCustom;
}

void TestComSettings::pickingASummary()
{
    QFETCH(TFlowControl, picked);
    // From every summary (and a mixed state), picking gives that summary,
    // touches neither DTR control nor DSR flow, and nothing outside the four.
    TComFlowControl mixed;
    // RTS enabled plus XON on input alone fits none of the three named patterns, so this start
    // summarises as Custom.
    mixed.ControlRTS = TRTSFlowControl::rtsEnable;
    mixed.XonXoffIn = true;
    TComFlowControl starts[] = {WithFlowControl({}, TFlowControl::fcHardware),
                                WithFlowControl({}, TFlowControl::fcSoftware), TComFlowControl{}, mixed};
    for (TComFlowControl from : starts) {
        // These values are planted in each start to be found again after the pick; a pick that
        // rebuilt the structure from scratch would lose them.
        from.ControlDTR = TDTRFlowControl::dtrEnable;
        from.OutDSRFlow = true;
        from.XonChar = 'A';
        const TComFlowControl got = WithFlowControl(from, picked);
        // Picking Custom means leaving the flags as they are. FlowControlOf would still give the
        // starting summary, fcHardware for the first start, so the comparison with picked further
        // down cannot apply.
        if (picked == TFlowControl::fcCustom) {
            QVERIFY(got == from);
            continue;
        }
        QCOMPARE(FlowControlOf(got), picked);
        QCOMPARE(got.ControlDTR, TDTRFlowControl::dtrEnable);
        QVERIFY(got.OutDSRFlow);
        QCOMPARE(got.XonChar, 'A');
    }
}

void TestComSettings::portNamesSorted_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("sorted");
    // COM10 precedes COM2 because the fourth characters are compared as text and '1' sorts before
    // '2'.
    QTest::newRow("text order, not numbers")
        << QStringList{"COM2", "COM10", "COM1"} << QStringList{"COM1", "COM10", "COM2"};
    // By character code COM3 would come before com2, as capitals sort first; with case ignored the
    // digit decides.
    QTest::newRow("case ignored")
        << QStringList{"ttyUSB0", "COM3", "com2", "ttyS1"} << QStringList{"com2", "COM3", "ttyS1", "ttyUSB0"};
    // Equal keys keep their input order, which calls for a stable sort. A case-sensitive tie-break
    // would put COM1 first.
    QTest::newRow("names equal but for case keep their order")
        << QStringList{"com1", "COM1"} << QStringList{"com1", "COM1"};
    QTest::newRow("none") << QStringList{} << QStringList{};
}

void TestComSettings::portNamesSorted()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, sorted);
    QCOMPARE(SortPortNames(names), sorted);
}

void TestComSettings::virtualPortsAreLiveDeviceLinks()
{
    QTemporaryDir dir;
    PtyPair pty;
    QVERIFY(pty.IsValid());
    // The plain file lies in the scanned directory itself, so it also shows that an entry which is
    // not a link is left out.
    QFile plain(dir.filePath(QStringLiteral("plain")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    QVERIFY(QFile::link(pty.SlavePath(), dir.filePath(QStringLiteral("live"))));
    // The target is not created, so this link dangles; a symbolic link can be made without an
    // existing target.
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("nothing")), dir.filePath(QStringLiteral("gone"))));
    QVERIFY(QFile::link(plain.fileName(), dir.filePath(QStringLiteral("file"))));
    // Only the link to a device that exists is a port, by its full path.
    QCOMPARE(VirtualPorts(dir.path()), QStringList{dir.filePath(QStringLiteral("live"))});
    // An empty directory name must yield an empty list.
    QVERIFY(VirtualPorts(QString()).isEmpty());
}

void TestComSettings::systemPortList()
{
    // No virtual ports: a runtime directory of this test's own.
    QTemporaryDir runtime;
    // EnumComPorts takes no directory argument, so the variable must be set before the call. It
    // holds for the whole process and is not put back, so slots that run later see it too;
    // virtualPortsAreLiveDeviceLinks passes its directory itself.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    // The expected list comes from the machine's own ports, so the test fits hosts with and
    // without serial hardware. It checks that names are sorted and that none is added or dropped.
    QStringList names;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        names << info.portName();
    // No port at all is an empty list, not a failure.
    QCOMPARE(EnumComPorts(), SortPortNames(names));
}

void TestComSettings::devicePath_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("path");
    // A name without a slash is taken as a device under /dev; one that holds a slash is taken as a
    // path.
    QTest::newRow("bare name") << "COM1" << "/dev/COM1";
    QTest::newRow("tty name") << "ttyUSB0" << "/dev/ttyUSB0";
    QTest::newRow("absolute path") << "/dev/pts/3" << "/dev/pts/3";
    // The slash makes this a path resolved against the working directory, so the expected value is
    // computed when the row is built.
    QTest::newRow("relative path") << "dev/tty0" << QDir::current().absoluteFilePath("dev/tty0");
}

void TestComSettings::devicePath()
{
    QFETCH(QString, port);
    QFETCH(QString, path);
    QCOMPARE(ComDevicePath(port), path);
}

void TestComSettings::systemCode_data()
{
    using K = QSerialPort::SerialPortError;
    QTest::addColumn<K>("kind");
    // The errno noted at the failure; code is what SerialSystemCode must make of it together with
    // the Qt error kind.
    QTest::addColumn<int>("recorded");
    QTest::addColumn<int>("code");
    QTest::newRow("missing device") << K::DeviceNotFoundError << ENOENT << ENOENT;
    QTest::newRow("held (TIOCEXCL)") << K::PermissionError << EBUSY << EBUSY;
    QTest::newRow("no access") << K::PermissionError << EACCES << EACCES;
    // EEXIST says the lock file is already there, so someone else holds the port, and the result
    // is EBUSY as in the TIOCEXCL row.
    QTest::newRow("Qt's lock file") << K::PermissionError << EEXIST << EBUSY;
    QTest::newRow("refused setting") << K::UnsupportedOperationError << EINVAL << EINVAL;
    // With no errno recorded the code has to come from the error kind: EINVAL here, ETIMEDOUT and
    // EBADF in the last two rows.
    QTest::newRow("refused by Qt itself") << K::UnsupportedOperationError << 0 << EINVAL;
    QTest::newRow("read error") << K::ReadError << EIO << EIO;
    // ENOTTY does not fit a failed read, so it counts as a leftover of an earlier call and gives
    // way to EIO, whereas EIO itself is kept.
    QTest::newRow("hang-up, stale errno") << K::ReadError << ENOTTY << EIO;
    QTest::newRow("lost device") << K::ResourceError << ENXIO << ENXIO;
    QTest::newRow("time-out") << K::TimeoutError << 0 << ETIMEDOUT;
    QTest::newRow("not open") << K::NotOpenError << 0 << EBADF;
}

void TestComSettings::systemCode()
{
    QFETCH(QSerialPort::SerialPortError, kind);
    QFETCH(int, recorded);
    QFETCH(int, code);
    QCOMPARE(SerialSystemCode(kind, recorded), code);
}

// A QCoreApplication is enough for these helpers, so no display is needed. The moc output is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestComSettings)
#include "tst_comsettings.moc"
