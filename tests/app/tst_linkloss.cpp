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

    QString shownText, shownDetails;
    int boxes = 0;
    QTimer closer;
    connect(&closer, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            ++boxes;
            shownText = box->text();
            shownDetails = box->detailedText();
            box->button(QMessageBox::Ok)->click();
        }
    });
    closer.start(10);
    pty.CloseMaster();
    QTRY_COMPARE(boxes, 1);
    QCOMPARE(form.Button2->text(), QStringLiteral("Open"));
    QCOMPARE(shownText, QStringLiteral("ReadFile function failed (win error code: %1)").arg(EIO));
    QCOMPARE(shownDetails, pty.SlavePath() + QStringLiteral(": ") + qt_error_string(EIO));
}

QTEST_MAIN(TestLinkLoss)
#include "tst_linkloss.moc"
