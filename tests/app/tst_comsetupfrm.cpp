/*
 * Checks the port setup dialog in two ways: built directly from a port list and a ComSetupChoice,
 * and brought up by the main form's "Set" button. The direct tests compare widgets and Choice()
 * with what was passed in or picked. The others go through runSetDialog, then read the result from
 * the form's ComPort1 or, once the port is open, from the terminal settings of a pseudo-terminal
 * standing in for the serial line. init and cleanup give each test, and each data row, its own
 * form. Error messages collect in m_shown, so an empty list there means that nothing was reported.
 */
#include "../PtyPair.h"
#include "CaptureErrors.h"
#include "EComPort.h"
#include "HandlerGuard.h"
#include "PortComboBox.h"
#include "TComPort.h"
#include "TComSetupFrm.h"
#include "Unit1.h"
#include "VirtualPorts.h"

#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

// CustomBaudRate is not given here, so it keeps the struct's default; a test that needs a known
// one sets it on a copy.
const ComSetupChoice kStart{QStringLiteral("COM1"), TBaudRate::br115200, TDataBits::dbEight,
                            TStopBits::sbOneStopBit, TParityBits::prNone, TFlowControl::fcNone};

QStringList itemsOf(const QComboBox *combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// The order is that of the rows on screen. layout() pairs it with captions by index, and
// preselectsCurrentValues() compares the texts in the same order.
QList<QComboBox *> combosOf(const TComSetupFrm &dialog)
{
    return {dialog.Combo1, dialog.Combo2, dialog.Combo3, dialog.Combo4, dialog.Combo5, dialog.Combo6};
}

} // namespace

class TestComSetupFrm : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void layout();
    void customRateField_data();
    void customRateField();
    void customRateReachesTheLine_data();
    void customRateReachesTheLine();
    void portListFollowsPublishedPorts();
    void preselectsCurrentValues();
    void unlistedPortShowsNoSelection();
    void choiceIsWhatWasPicked();
    void setOkWhileClosedStoresForNextOpen();
    void setCancelChangesNothing();
    void setOkWhileOpenWithNewRate();
    void listingFailureShowsNoDialog();

private:
    // Presses "Set", lets `pick` work the dialog, then presses OK or Cancel.
    bool runSetDialog(const std::function<void(TComSetupFrm &)> &pick, bool ok);

    // Made in init() and deleted in cleanup(), with no parent to own it.
    TForm1 *m_form = nullptr;
    QStringList m_shown;
};

void TestComSetupFrm::init()
{
    // Set up before the form is made, so the capture is in place from its construction on.
    CaptureErrors(m_shown);
    m_form = new TForm1;
}

void TestComSetupFrm::cleanup()
{
    delete m_form;
    m_form = nullptr;
    // Reset after the form is gone, so the presenter stays in place while the form is being
    // destroyed.
    HandlerGuard::SetPresenter({});
}

void TestComSetupFrm::layout()
{
    TComSetupFrm dialog({"COM1"}, kStart);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Setup"));
    // Six lists and the custom rate's row below them, with its note.
    QCOMPARE(dialog.size(), QSize(231, 270));
    // Equal minimum and maximum sizes mean that the user cannot resize the dialog.
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    QCOMPARE(dialog.GroupBox1->title(), QStringLiteral(" Settings "));
    const QStringList captions{"Port", "Baud rate", "Data bits", "Stop bits", "Parity", "Flow control",
                               "Custom rate"};
    const QList<QStringList> items{{"COM1"}, BaudRateTexts(), DataBitsTexts(), StopBitsTexts(),
                                   ParityTexts(), FlowControlTexts()};
    // Plain widgets, because the seventh row holds a line edit and not a combo box.
    QList<QWidget *> fields;
    for (QComboBox *combo : combosOf(dialog))
        fields << combo;
    fields << dialog.Edit1;
    for (int row = 0; row < 7; ++row) {
        // Object names count from 1: row 0 is Label1 and row 6 is Label7. Label8 is the note under
        // the custom rate and is tested in customRateField().
        const auto *label = dialog.GroupBox1->findChild<QLabel *>(QStringLiteral("Label%1").arg(row + 1));
        QVERIFY(label);
        QCOMPARE(label->text(), captions[row]);
        // The caption is read in full, not cut at the list's edge.
        QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(),
                 qPrintable(captions[row]));
        QVERIFY(label->geometry().right() < fields[row]->x());
        QCOMPARE(label->buddy(), fields[row]);
        if (row > 0)
            QVERIFY(fields[row]->y() > fields[row - 1]->y());
        QVERIFY(dialog.GroupBox1->rect().contains(fields[row]->geometry()));
        // The custom rate's row has no list: items ends at index 5, and the cast to a combo box
        // below would give null here.
        if (row == 6)
            break;
        const auto *combo = qobject_cast<QComboBox *>(fields[row]);
        QCOMPARE(combo->objectName(), QStringLiteral("Combo%1").arg(row + 1));
        QVERIFY(!combo->isEditable());
        QCOMPARE(itemsOf(combo), items[row]);
    }
    QCOMPARE(dialog.Button1->text(), QStringLiteral("OK"));
    QVERIFY(dialog.Button1->isDefault());
    QCOMPARE(dialog.Button2->text(), QStringLiteral("Cancel"));
    QVERIFY(dialog.Button1->y() > dialog.GroupBox1->geometry().bottom());
    QVERIFY(dialog.rect().contains(dialog.Button1->geometry()));
    QVERIFY(dialog.Button2->x() > dialog.Button1->x());
}

void TestComSetupFrm::customRateField_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("okEnabled");
    QTest::addColumn<QString>("note"); // the row's own text: the range, and why OK is off
    const QString range = QStringLiteral("50 to 12000000 bit/s");
    QTest::newRow("a fast rate") << "921600" << "921600" << true << range;
    // The limits are tested from both sides: 50 and 12000000 pass, 49 and 12000001 do not.
    QTest::newRow("lowest") << "50" << "50" << true << range;
    QTest::newRow("below lowest") << "49" << "49" << false << "Too low for OK: " + range;
    QTest::newRow("zero") << "0" << "0" << false << "Too low for OK: " + range;
    QTest::newRow("highest") << "12000000" << "12000000" << true << range;
    QTest::newRow("above highest") << "12000001" << "12000001" << false << "Too high for OK: " + range;
    // As many digits as the highest rate, so a limit on length alone would let it through; the
    // value itself has to be checked.
    QTest::newRow("eight nines") << "99999999" << "99999999" << false << "Too high for OK: " + range;
    QTest::newRow("empty") << "" << "" << false << "OK needs a rate: " + range;
    // Comma, letter, minus and spaces are dropped and the digits kept in order: 3, 0, 00, 0, 00
    // join to 3000000.
    QTest::newRow("digits only") << "3,0e00-0 00 " << "3000000" << true << range;
}

void TestComSetupFrm::customRateField()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(bool, okEnabled);
    QFETCH(QString, note);
    const QString range = QStringLiteral("50 to 12000000 bit/s");
    ComSetupChoice current = kStart;
    // A rate that no row types, so that the fallback checked at the end cannot be mistaken for
    // typed text.
    current.CustomBaudRate = 250000;
    TComSetupFrm dialog({"COM1"}, current);
    // Not in use until "Custom" is picked; it starts at the port's rate.
    QCOMPARE(dialog.Edit1->text(), QStringLiteral("250000"));
    QVERIFY(!dialog.Edit1->isEnabled());
    dialog.Combo2->setCurrentText("Custom");
    QVERIFY(dialog.Edit1->isEnabled());
    dialog.Edit1->clear();
    // Sent as key presses and not with setText(), so the text passes through the same input
    // filtering as a user's typing.
    QTest::keyClicks(dialog.Edit1, typed);
    QCOMPARE(dialog.Edit1->text(), shown);
    QCOMPARE(dialog.Button1->isEnabled(), okEnabled);
    QCOMPARE(dialog.Label8->text(), note);
    QVERIFY(dialog.Label8->isEnabled());
    // Read in full within the dialog's fixed width.
    const QRect room = dialog.Label8->contentsRect();
    // The rectangle the note takes when wrapped to the label's width; if it were larger than the
    // label, part of the text would be cut off.
    const QRect needed = dialog.Label8->fontMetrics().boundingRect(room, Qt::TextWordWrap, note);
    QVERIFY2(room.contains(needed), qPrintable(note));
    QVERIFY(dialog.GroupBox1->rect().contains(dialog.Label8->geometry()));
    QVERIFY(dialog.Label8->geometry().top() > dialog.Edit1->geometry().bottom());
    // While OK is off, Choice() keeps the rate the dialog began with: typing 49 gives 250000,
    // typing 50 gives 50.
    QCOMPARE(dialog.Choice().CustomBaudRate, okEnabled ? shown.toInt() : 250000);
    // A named rate needs no custom one.
    dialog.Combo2->setCurrentText("115200");
    // A refused text such as 49 may still be in the field here, but it no longer holds back OK or
    // changes the note.
    QVERIFY(!dialog.Edit1->isEnabled());
    QVERIFY(dialog.Button1->isEnabled());
    QCOMPARE(dialog.Label8->text(), range);
}

void TestComSetupFrm::preselectsCurrentValues()
{
    // COM1 is also the beginning of COM10, so the match has to be on the whole name.
    TComSetupFrm dialog({"COM1", "COM10", "COM2"}, kStart);
    QStringList shown;
    for (const QComboBox *combo : combosOf(dialog))
        shown << combo->currentText();
    QCOMPARE(shown, (QStringList{"COM1", "115200", "8", "1", "None", "None"}));

    // All six values differ from those of kStart, so one that the dialog ignored or swapped for a
    // default would show in the comparison.
    const ComSetupChoice other{"COM2", TBaudRate::brCustom, TDataBits::dbFive,
                               TStopBits::sbOne5StopBits, TParityBits::prMark, TFlowControl::fcCustom};
    TComSetupFrm second({"COM1", "COM10", "COM2"}, other);
    QCOMPARE(second.Choice(), other);
}

void TestComSetupFrm::unlistedPortShowsNoSelection()
{
    TComSetupFrm dialog({"ttyS0", "ttyUSB0"}, kStart);
    // Index -1 is Qt's "nothing selected". The dialog does not fall back to the first port, which
    // the user never chose.
    QCOMPARE(dialog.Combo1->currentIndex(), -1);
    QCOMPARE(dialog.Choice().Port, QString());
}

void TestComSetupFrm::choiceIsWhatWasPicked()
{
    TComSetupFrm dialog({"COM1", "COM2"}, kStart);
    dialog.Combo1->setCurrentIndex(1);
    dialog.Combo2->setCurrentText("9600");
    dialog.Combo3->setCurrentText("7");
    dialog.Combo4->setCurrentText("2");
    dialog.Combo5->setCurrentText("Even");
    dialog.Combo6->setCurrentText("Hardware");
    const ComSetupChoice expected{"COM2", TBaudRate::br9600, TDataBits::dbSeven,
                                  TStopBits::sbTwoStopBits, TParityBits::prEven, TFlowControl::fcHardware};
    QCOMPARE(dialog.Choice(), expected);
}

// The dialog runs its own event loop inside the click on "Set", so the code that works it must be
// queued beforehand. Returns false if no dialog came up.
bool TestComSetupFrm::runSetDialog(const std::function<void(TComSetupFrm &)> &pick, bool ok)
{
    bool seen = false;
    // A zero timer fires as soon as events are processed, which here is once the dialog's loop is
    // running.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<TComSetupFrm *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        seen = true;
        // A QVERIFY that fails inside pick returns from pick alone, so the click below still
        // closes the dialog and the test does not hang.
        pick(*dialog);
        QTest::mouseClick(ok ? dialog->Button1 : dialog->Button2, Qt::LeftButton);
    });
    // Returns once the dialog is closed, or at once if none was opened.
    QTest::mouseClick(m_form->Button1, Qt::LeftButton);
    return seen;
}

void TestComSetupFrm::setOkWhileClosedStoresForNextOpen()
{
    PtyPair pty;
    m_form->ListPorts = [&] { return QStringList{"COM1", pty.SlavePath()}; };
    QVERIFY(runSetDialog([&](TComSetupFrm &d) {
        d.Combo1->setCurrentText(pty.SlavePath());
        d.Combo2->setCurrentText("57600");
        d.Combo4->setCurrentText("2");
    }, true));
    QVERIFY(m_shown.isEmpty());
    // OK stores the settings but does not open the port; that takes the click on Button2 below.
    QVERIFY(!m_form->ComPort1->Connected());
    QCOMPARE(m_form->ComPort1->Port(), pty.SlavePath());

    QTest::mouseClick(m_form->Button2, Qt::LeftButton);
    QCOMPARE(m_form->Button2->text(), QStringLiteral("Close"));
    // Read back from the pseudo-terminal, so this checks what reached the line and not what
    // ComPort1 remembers.
    const termios t = pty.SlaveTermios();
    QCOMPARE(::cfgetospeed(&t), speed_t(B57600));
    // CSTOPB set means two stop bits.
    QVERIFY(t.c_cflag & CSTOPB);
}

void TestComSetupFrm::setCancelChangesNothing()
{
    m_form->ListPorts = [] { return QStringList{"COM1", "COM2"}; };
    const ComSetupChoice before = SetupChoiceOf(*m_form->ComPort1);
    QVERIFY(runSetDialog([](TComSetupFrm &d) {
        // Moves every list to its first entry, so there are picks for Cancel to throw away.
        for (QComboBox *combo : combosOf(d))
            combo->setCurrentIndex(0);
    }, false));
    QCOMPARE(SetupChoiceOf(*m_form->ComPort1), before);
    QVERIFY(m_shown.isEmpty());
}

void TestComSetupFrm::setOkWhileOpenWithNewRate()
{
    PtyPair pty;
    m_form->ComPort1->SetPort(pty.SlavePath());
    m_form->ListPorts = [&] { return QStringList{pty.SlavePath()}; };
    QTest::mouseClick(m_form->Button2, Qt::LeftButton);
    QVERIFY(runSetDialog([](TComSetupFrm &d) { d.Combo2->setCurrentText("9600"); }, true));
    // The new rate is applied to the open port: it is still connected afterwards, with no further
    // click on Button2.
    QVERIFY(m_form->ComPort1->Connected());
    QCOMPARE(m_form->Button2->text(), QStringLiteral("Close"));
    const termios t = pty.SlaveTermios();
    QCOMPARE(::cfgetospeed(&t), speed_t(B9600));
}

void TestComSetupFrm::listingFailureShowsNoDialog()
{
    // The exception leaves the listing before there is a dialog to show; it ends up as one message
    // carrying the code 2 given here.
    m_form->ListPorts = []() -> QStringList { throw EComPort(ComErrorCode::Registry, 2); };
    QVERIFY(!runSetDialog([](TComSetupFrm &) {}, false));
    QCOMPARE(m_shown, QStringList{"Registry error (win error code: 2)"});
}

void TestComSetupFrm::customRateReachesTheLine_data()
{
    QTest::addColumn<int>("rate");
    // The termios constant for the rate. On Linux these constants are codes and not bits per
    // second, so the number in the rate column cannot be compared with cfgetospeed().
    QTest::addColumn<int>("speed");
    QTest::addColumn<bool>("openFirst");
    QTest::newRow("460800, then open") << 460800 << int(B460800) << false;
    QTest::newRow("921600, then open") << 921600 << int(B921600) << false;
    QTest::newRow("3000000 while open") << 3000000 << int(B3000000) << true;
}

void TestComSetupFrm::customRateReachesTheLine()
{
    QFETCH(int, rate);
    QFETCH(int, speed);
    QFETCH(bool, openFirst);
    PtyPair pty;
    m_form->ComPort1->SetPort(pty.SlavePath());
    m_form->ListPorts = [&] { return QStringList{pty.SlavePath()}; };
    // Button2 both opens and closes, so just one of the two clicks in this test may run; a second
    // one would close the port again.
    if (openFirst)
        QTest::mouseClick(m_form->Button2, Qt::LeftButton);
    QVERIFY(runSetDialog([&](TComSetupFrm &d) {
        d.Combo2->setCurrentText("Custom");
        d.Edit1->setText(QString::number(rate));
    }, true));
    QVERIFY(m_shown.isEmpty());
    QCOMPARE(m_form->ComPort1->CustomBaudRate(), rate);
    if (!openFirst)
        QTest::mouseClick(m_form->Button2, Qt::LeftButton);
    QVERIFY(m_form->ComPort1->Connected());
    const termios t = pty.SlaveTermios();
    QCOMPARE(int(::cfgetospeed(&t)), speed);
    // For 921600 the tool tip reads as the device path followed by ", 921600 8N1".
    QCOMPARE(m_form->Button2->toolTip(), QStringLiteral("%1, %2 8N1").arg(pty.SlavePath()).arg(rate));

    // The next visit starts at the rate now in force.
    QVERIFY(runSetDialog([&](TComSetupFrm &d) { QCOMPARE(d.Edit1->text(), QString::number(rate)); }, false));
}

void TestComSetupFrm::portListFollowsPublishedPorts()
{
    // Ports published while the dialog is open, as the board simulator
    // publishes its device, appear in the list; the one picked stays picked
    // while it is there.
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    // Set before MakeVirtualPortDir() is called, so that the links made here go under the
    // temporary directory and not the user's own.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    // Runs on every way out of the function, a failed QVERIFY included, so later tests do not see
    // a directory that has been deleted.
    const auto restore = qScopeGuard([] { qunsetenv("XDG_RUNTIME_DIR"); });
    const QString dir = MakeVirtualPortDir();
    QVERIFY(!dir.isEmpty());
    PtyPair first, second;
    // These are links to the pseudo-terminals. Adding and removing a link makes a port come and go
    // while its terminal stays open.
    const QString a = dir + "/sim0", b = dir + "/sim1";
    QVERIFY(QFile::link(first.SlavePath(), a));

    // ListPorts is left as the form set it up, because the real listing is what is tested here.
    QVERIFY(runSetDialog([&](TComSetupFrm &d) {
        QVERIFY(itemsOf(d.Combo1).contains(a));
        const int demo = d.Combo1->findText("Demo");
        QVERIFY(demo >= 0);
        QCOMPARE(d.Combo1->itemData(demo, Qt::ToolTipRole).toString(), QStringLiteral("built-in device"));
        // The drop-down has to be wide enough for the full path, even though the closed field
        // shortens it.
        QVERIFY(d.Combo1->view()->minimumWidth() > d.Combo1->fontMetrics().horizontalAdvance(a));
        QTest::mouseClick(d.Combo1, Qt::LeftButton);
        QTest::keyClick(d.Combo1->view(), Qt::Key_Escape); // the drop-down opened and closed
        d.Combo1->setCurrentText(a);
        // Qt does not emit activated() for a selection made by code, so the signal is sent by
        // hand.
        emit d.Combo1->activated(d.Combo1->currentIndex()); // as the user's pick
        QCOMPARE(d.Combo1->toolTip(), a + " → " + first.SlavePath());
        // The field is too narrow for the path: its end, the device's name, stays in view.
        const QString shown = static_cast<PortComboBox *>(d.Combo1)->ShownText();
        // 0x2026 is the ellipsis put in place of the part left out.
        QVERIFY2(shown.contains(QChar(0x2026)) && shown.endsWith("sim0"), qPrintable(shown));

        QVERIFY(QFile::link(second.SlavePath(), b));
        // The waiting macro keeps processing events, so the open dialog can refresh its list while
        // this function is still running.
        QTRY_VERIFY_WITH_TIMEOUT(itemsOf(d.Combo1).contains(b), 2000);
        QCOMPARE(d.Combo1->currentText(), a);

        QVERIFY(QFile::remove(a));
        QTRY_VERIFY_WITH_TIMEOUT(!itemsOf(d.Combo1).contains(a), 2000);
        // With the picked port gone, nothing is selected, rather than a neighbour that has moved
        // into its place.
        QCOMPARE(d.Combo1->currentIndex(), -1);
        QVERIFY(QFile::link(first.SlavePath(), a));
        // The pick is remembered while the port is away: it is selected again on its return, with
        // no new activated().
        QTRY_COMPARE_WITH_TIMEOUT(d.Combo1->currentText(), a, 2000);
    }, true));
    // The link's path is stored, not the terminal it points to; the tool tip shows both.
    QCOMPARE(m_form->ComPort1->Port(), a);
    QCOMPARE(m_form->Button2->toolTip(), a + " → " + first.SlavePath() + ", 115200 8N1");
}

QTEST_MAIN(TestComSetupFrm)
#include "tst_comsetupfrm.moc"
