#include "MessageBoxCloser.h"
#include "../PtyPair.h"
#include "TComPort.h"
#include "Unit1.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cerrno>

// A lost link's box, as the user gets it when the device goes away: the
// message as before, and in its details the device and the system's text
// for the code, as the other port errors have.
class TestLinkLoss : public QObject {
    Q_OBJECT
private slots:
    void hangUpBoxNamesTheDevice();
};

void TestLinkLoss::hangUpBoxNamesTheDevice()
{
    PtyPair pty;
    TForm1 form;
    form.ComPort1->SetPort(pty.SlavePath());
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    QVERIFY(form.ComPort1->Connected());

    MessageBoxCloser closer;
    pty.CloseMaster();
    QTRY_COMPARE(closer.boxes, 1);
    QCOMPARE(form.Button2->text(), QStringLiteral("Open"));
    QCOMPARE(closer.text, QStringLiteral("ReadFile function failed (win error code: %1)").arg(EIO));
    QCOMPARE(closer.details, pty.SlavePath() + QStringLiteral(": ") + qt_error_string(EIO));
}

QTEST_MAIN(TestLinkLoss)
#include "tst_linkloss.moc"
