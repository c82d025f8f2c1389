/*
 * Clicks the form's buttons so that an operation fails, then compares the number of error boxes,
 * the message and the detail text with a data row. A row picks either a pseudo-terminal or a path
 * that does not exist, and either an open or a send. A separate test checks the tool tip of
 * Button2 on a new form.
 */
#include "MessageBoxCloser.h"
#include "../PtyPair.h"
#include "TComPort.h"
#include "Unit1.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// The error boxes themselves: the message exactly as before, and what the
// user needs to act on it in the box's detail area.
class TestErrorDetails : public QObject {
    Q_OBJECT
private slots:
    void openButtonNamesPortAndLine();
    void boxShowsDetails_data();
    void boxShowsDetails();
};

void TestErrorDetails::openButtonNamesPortAndLine()
{
    TForm1 form;
    QCOMPARE(form.Button2->toolTip(), QStringLiteral("COM1 → /dev/COM1, 115200 8N1"));
}

void TestErrorDetails::boxShowsDetails_data()
{
    QTest::addColumn<bool>("onPty");
    QTest::addColumn<QString>("press"); // "open", or the hexadecimal text to send
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("details"); // %1: the port's device path
    QTest::newRow("no such device") << false << "open" << "Unable to open com port (win error code: 2)"
                                    << "%1: No such file or directory";
    QTest::newRow("settings refused")
        << true << "open" << "SetCommState function failed (win error code: 22)"
        << "%1: Invalid argument\nSettings refused: 115200 7N1";
    // Nothing opens the port in this row, so a valid byte, 55, gets as far as the write and fails
    // there.
    QTest::newRow("send on a closed port") << false << "55" << "WriteFile function failed (win error code: 9)"
                                           << "The port is not open: %1, 115200 8N1";
    QTest::newRow("a bad pair needs none") << false << "5G" << "'$5G' is not a valid integer value." << "";
}

void TestErrorDetails::boxShowsDetails()
{
    QFETCH(bool, onPty);
    QFETCH(QString, press);
    QFETCH(QString, message);
    QFETCH(QString, details);
    // Never the start-up port: that is the machine's own /dev/COM1.
    PtyPair pty;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    TForm1 form;
    // The directory is new and empty, so COM1 inside it does not exist and opening it fails with
    // code 2.
    const QString path = onPty ? pty.SlavePath() : dir.filePath(QStringLiteral("COM1"));
    form.ComPort1->SetPort(path);
    if (onPty)
        form.ComPort1->SetDataBits(TDataBits::dbSeven); // a pseudo-terminal keeps 8
    // Rows without the marker skip this, since QString::arg prints a warning when there is nothing
    // to replace.
    if (details.contains(QLatin1String("%1")))
        details = details.arg(path);
    // Has to exist before the click, because its results are compared as soon as mouseClick
    // returns.
    MessageBoxCloser closer;
    if (press == QLatin1String("open")) {
        QTest::mouseClick(form.Button2, Qt::LeftButton);
    } else {
        form.Edit1->setText(press);
        QTest::mouseClick(form.Button3, Qt::LeftButton);
    }
    QCOMPARE(closer.boxes, 1);
    QCOMPARE(closer.text, message);
    QCOMPARE(closer.details, details);
}

QTEST_MAIN(TestErrorDetails)
#include "tst_errordetails.moc"
