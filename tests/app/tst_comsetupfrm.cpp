#include "../PtyPair.h"
#include "CaptureErrors.h"
#include "EComPort.h"
#include "HandlerGuard.h"
#include "TComPort.h"
#include "TComSetupFrm.h"
#include "Unit1.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

const ComSetupChoice kStart{QStringLiteral("COM1"), TBaudRate::br115200, TDataBits::dbEight,
                            TStopBits::sbOneStopBit, TParityBits::prNone, TFlowControl::fcNone};

QStringList itemsOf(const QComboBox *combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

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

    TForm1 *m_form = nullptr;
    QStringList m_shown;
};

void TestComSetupFrm::init()
{
    CaptureErrors(m_shown);
    m_form = new TForm1;
}

void TestComSetupFrm::cleanup()
{
    delete m_form;
    m_form = nullptr;
    HandlerGuard::SetPresenter({});
}

void TestComSetupFrm::layout()
{
    TComSetupFrm dialog({"COM1"}, kStart);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Setup"));
    QCOMPARE(dialog.size(), QSize(231, 216));
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    QCOMPARE(dialog.GroupBox1->title(), QStringLiteral(" Settings "));
    const QStringList captions{"Port", "Baud rate", "Data bits", "Stop bits", "Parity", "Flow control"};
    const QList<QStringList> items{{"COM1"}, BaudRateTexts(), DataBitsTexts(), StopBitsTexts(),
                                   ParityTexts(), FlowControlTexts()};
    const QList<QComboBox *> combos = combosOf(dialog);
    for (int row = 0; row < 6; ++row) {
        const auto *label = dialog.GroupBox1->findChild<QLabel *>(QStringLiteral("Label%1").arg(row + 1));
        QVERIFY(label);
        QCOMPARE(label->text(), captions[row]);
        // The caption is read in full, not cut at the list's edge.
        QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(),
                 qPrintable(captions[row]));
        QVERIFY(label->geometry().right() < combos[row]->x());
        QCOMPARE(combos[row]->objectName(), QStringLiteral("Combo%1").arg(row + 1));
        QVERIFY(!combos[row]->isEditable());
        QCOMPARE(itemsOf(combos[row]), items[row]);
        if (row > 0)
            QVERIFY(combos[row]->y() > combos[row - 1]->y());
    }
    QCOMPARE(dialog.Button1->text(), QStringLiteral("OK"));
    QVERIFY(dialog.Button1->isDefault());
    QCOMPARE(dialog.Button2->text(), QStringLiteral("Cancel"));
    QVERIFY(dialog.Button1->y() > dialog.GroupBox1->geometry().bottom());
    QVERIFY(dialog.Button2->x() > dialog.Button1->x());
}

void TestComSetupFrm::preselectsCurrentValues()
{
    TComSetupFrm dialog({"COM1", "COM10", "COM2"}, kStart);
    QStringList shown;
    for (const QComboBox *combo : combosOf(dialog))
        shown << combo->currentText();
    QCOMPARE(shown, (QStringList{"COM1", "115200", "8", "1", "None", "None"}));

    const ComSetupChoice other{"COM2", TBaudRate::brCustom, TDataBits::dbFive,
                               TStopBits::sbOne5StopBits, TParityBits::prMark, TFlowControl::fcCustom};
    TComSetupFrm second({"COM1", "COM10", "COM2"}, other);
    QCOMPARE(second.Choice(), other);
}

void TestComSetupFrm::unlistedPortShowsNoSelection()
{
    TComSetupFrm dialog({"ttyS0", "ttyUSB0"}, kStart);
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

bool TestComSetupFrm::runSetDialog(const std::function<void(TComSetupFrm &)> &pick, bool ok)
{
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<TComSetupFrm *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        seen = true;
        pick(*dialog);
        QTest::mouseClick(ok ? dialog->Button1 : dialog->Button2, Qt::LeftButton);
    });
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
    QVERIFY(!m_form->ComPort1->Connected());
    QCOMPARE(m_form->ComPort1->Port(), pty.SlavePath());

    QTest::mouseClick(m_form->Button2, Qt::LeftButton);
    QCOMPARE(m_form->Button2->text(), QStringLiteral("Close"));
    const termios t = pty.SlaveTermios();
    QCOMPARE(::cfgetospeed(&t), speed_t(B57600));
    QVERIFY(t.c_cflag & CSTOPB);
}

void TestComSetupFrm::setCancelChangesNothing()
{
    m_form->ListPorts = [] { return QStringList{"COM1", "COM2"}; };
    const ComSetupChoice before = SetupChoiceOf(*m_form->ComPort1);
    QVERIFY(runSetDialog([](TComSetupFrm &d) {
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
    QVERIFY(m_form->ComPort1->Connected());
    QCOMPARE(m_form->Button2->text(), QStringLiteral("Close"));
    const termios t = pty.SlaveTermios();
    QCOMPARE(::cfgetospeed(&t), speed_t(B9600));
}

void TestComSetupFrm::listingFailureShowsNoDialog()
{
    m_form->ListPorts = []() -> QStringList { throw EComPort(ComErrorCode::Registry, 2); };
    QVERIFY(!runSetDialog([](TComSetupFrm &) {}, false));
    QCOMPARE(m_shown, QStringList{"Registry error (win error code: 2)"});
}

QTEST_MAIN(TestComSetupFrm)
#include "tst_comsetupfrm.moc"
