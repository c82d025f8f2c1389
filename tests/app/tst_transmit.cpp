/*
 * Drives the real form with mouse clicks and key presses and checks which bytes come out at the
 * far end of a pseudo-terminal pair. Before each test, init starts the message capture, builds the
 * pair and the form, points the port at the slave end and opens it with a click on Button2;
 * cleanup takes down the form, then the pair, then the presenter. A test picks a mode, fills
 * Edit1, triggers a send, then reads the pty and the captured messages in m_shown. Each data row
 * gets its own form, so no sent text or port state carries over.
 */
#include "../PtyPair.h"
#include "CaptureErrors.h"
#include "HandlerGuard.h"
#include "TComPort.h"
#include "TMemo.h"
#include "Unit1.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

class TestTransmit : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void send_data();
    void send();
    void sendOnClosedPort();
    void clearEmptiesEditOnly();
    void modeSwitchRereadsSameText();
    void enterSendsAndUpDownRecall();

private:
    // Sits outside the slots section, so Qt Test does not run it as a test; the slot of the same
    // name without arguments is the test.
    void send(bool hex, const QString &text);

    PtyPair *m_pty = nullptr;
    TForm1 *m_form = nullptr;
    QStringList m_shown;
};

void TestTransmit::init()
{
    CaptureErrors(m_shown);
    m_pty = new PtyPair;
    m_form = new TForm1;
    m_form->ComPort1->SetPort(m_pty->SlavePath());
    QTest::mouseClick(m_form->Button2, Qt::LeftButton);
    // A failed check here makes Qt Test skip the test function, so no test goes on with a port
    // that did not open.
    QVERIFY(m_form->ComPort1->Connected());
}

void TestTransmit::cleanup()
{
    delete m_form;
    m_form = nullptr;
    delete m_pty;
    m_pty = nullptr;
    HandlerGuard::SetPresenter({});
}

void TestTransmit::send(bool hex, const QString &text)
{
    (hex ? m_form->RadioButton2 : m_form->RadioButton1)->setChecked(true);
    m_form->Edit1->setText(text);
    QTest::mouseClick(m_form->Button3, Qt::LeftButton);
}

void TestTransmit::send_data()
{
    QTest::addColumn<bool>("hex");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QString>("shown");
    QTest::newRow("hex") << true << "55AA0D" << QByteArray("\x55\xAA\x0D") << "";
    QTest::newRow("hex, lower case") << true << "55aa0d" << QByteArray("\x55\xAA\x0D") << "";
    // Digits are taken in pairs from the left: 55, AA, and the lone 0 left over is dropped without
    // a message.
    QTest::newRow("hex, last digit unpaired") << true << "55AA0" << QByteArray("\x55\xAA") << "";
    QTest::newRow("hex, one digit") << true << "5" << QByteArray() << "";
    QTest::newRow("hex, empty") << true << "" << QByteArray() << "";
    // Pairs are cut without regard to spaces: 55, then a space with A, which fails. The valid 55
    // ahead of it is not sent either, so the whole text has to convert before a byte goes out.
    QTest::newRow("hex with a space")
        << true << "55 AA" << QByteArray() << "'$ A' is not a valid integer value.";
    QTest::newRow("hex with a prefix")
        << true << "0x55" << QByteArray() << "'$0x' is not a valid integer value.";
    QTest::newRow("hex, not a digit")
        << true << "5G" << QByteArray() << "'$5G' is not a valid integer value.";
    QTest::newRow("hex text of the memo")
        << true << "55 AA 0D " << QByteArray() << "'$ A' is not a valid integer value.";
    QTest::newRow("text") << false << "AB" << QByteArray("AB") << "";
    QTest::newRow("text, empty") << false << "" << QByteArray() << "";
    // The space also ends the hex escape for E9, which would otherwise take the 5 as a further
    // digit. The character must leave as the single byte E9, not as a two-byte UTF-8 sequence.
    QTest::newRow("text, 8-bit") << false << QString::fromLatin1("\xE9 5") << QByteArray("\xE9 5") << "";
}

void TestTransmit::send()
{
    QFETCH(bool, hex);
    QFETCH(QString, text);
    QFETCH(QByteArray, sent);
    QFETCH(QString, shown);
    const QByteArray memo = m_form->Memo1->Text();
    const QString good = m_form->Label2->text();
    send(hex, text);
    // Nothing appended: the port's next bytes follow at once.
    m_form->ComPort1->Write("|end");
    QCOMPARE(m_pty->Receive(sent.size() + 4), sent + "|end");
    QCOMPARE(m_shown, shown.isEmpty() ? QStringList() : QStringList{shown});
    // The edit box keeps its text; nothing is echoed or counted.
    QCOMPARE(m_form->Edit1->text(), text);
    QCOMPARE(m_form->Memo1->Text(), memo);
    QCOMPARE(m_form->Label2->text(), good);
}

void TestTransmit::sendOnClosedPort()
{
    // The port is open from init, so this second click on Button2 closes it.
    QTest::mouseClick(m_form->Button2, Qt::LeftButton);
    QVERIFY(!m_form->ComPort1->Connected());
    send(true, QStringLiteral("55AA0D"));
    send(false, QStringLiteral("AB"));
    // 55AA0D is valid hex, so its message comes from the write and not from the conversion; both
    // modes report the same text.
    const QString message = QStringLiteral("WriteFile function failed (win error code: 9)");
    QCOMPARE(m_shown, (QStringList{message, message}));
    send(false, QString()); // empty: nothing, open or not
    QCOMPARE(m_shown.size(), 2);
    QCOMPARE(m_form->Edit1->text(), QString());
}

void TestTransmit::clearEmptiesEditOnly()
{
    m_form->RadioButton1->setChecked(true);
    m_form->Edit1->setText(QStringLiteral("AB"));
    m_form->Memo1->SetText("memo");
    QTest::mouseClick(m_form->Button7, Qt::LeftButton);
    QCOMPARE(m_form->Edit1->text(), QString());
    QCOMPARE(m_form->Memo1->Text(), QByteArray("memo"));
    QVERIFY(m_form->RadioButton1->isChecked());
    QVERIFY(m_form->ComPort1->Connected());
    QTest::mouseClick(m_form->Button3, Qt::LeftButton);
    m_form->ComPort1->Write("|end"); // what Send sent would come first
    QCOMPARE(m_pty->Receive(4), QByteArray("|end"));
    QVERIFY(m_shown.isEmpty());
}

void TestTransmit::modeSwitchRereadsSameText()
{
    send(false, QStringLiteral("4142"));
    QCOMPARE(m_pty->Receive(4), QByteArray("4142"));
    // Edit1 is not touched: 4142 went out as four characters and now converts to the bytes 0x41
    // and 0x42, which are A and B.
    m_form->RadioButton2->setChecked(true);
    QTest::mouseClick(m_form->Button3, Qt::LeftButton);
    QCOMPARE(m_pty->Receive(2), QByteArray("AB"));
}

void TestTransmit::enterSendsAndUpDownRecall()
{
    auto type = [&](const QString &text) {
        m_form->Edit1->setText(text);
        QTest::keyClick(m_form->Edit1, Qt::Key_Return);
    };
    m_form->RadioButton1->setChecked(true);
    type(QStringLiteral("AB"));
    QCOMPARE(m_pty->Receive(2), QByteArray("AB"));
    type(QStringLiteral("CD"));
    QCOMPARE(m_pty->Receive(2), QByteArray("CD"));
    // The keypad's Enter has a key code of its own, apart from Return. It sends CD a second time,
    // yet the recall list checked at the end holds CD once.
    QTest::keyClick(m_form->Edit1, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(m_pty->Receive(2), QByteArray("CD"));

    // Failed sends are not recalled: a bad pair, and a closed port.
    m_form->RadioButton2->setChecked(true);
    type(QStringLiteral("5G"));
    QCOMPARE(m_shown, QStringList{"'$5G' is not a valid integer value."});
    QTest::mouseClick(m_form->Button2, Qt::LeftButton);
    // EF is valid hex, so what fails here is the closed port. The text stays in the edit box as an
    // unsent draft.
    type(QStringLiteral("EF"));
    QCOMPARE(m_shown.size(), 2);

    QStringList seen;
    for (Qt::Key key : {Qt::Key_Up, Qt::Key_Up, Qt::Key_Up, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down}) {
        QTest::keyClick(m_form->Edit1, key);
        seen << m_form->Edit1->text();
    }
    // Up goes from the draft EF to CD, then AB, and stays at AB, the oldest. Down returns to CD,
    // then to the draft EF, and stays there.
    QCOMPARE(seen, (QStringList{"CD", "AB", "AB", "CD", "EF", "EF"}));
    QCOMPARE(m_form->SentTexts().Entries(), (QStringList{"AB", "CD"}));
}

QTEST_MAIN(TestTransmit)
#include "tst_transmit.moc"
