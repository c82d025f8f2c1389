#include "CaptureErrors.h"
#include "ChannelPoints.h"
#include "ChannelTransfers.h"
#include "ChannelStoreText.h"
#include "HandlerGuard.h"
#include "TiPlot.h"
#include "UniformPacket.h"
#include "Unit1.h"
#include "../FileBytes.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

QList<PlotPoint> pointsOf(const ChannelPoints &c)
{
    QList<PlotPoint> points;
    for (qsizetype i = 0; i < c.Count(); ++i)
        points << c.Point(i);
    return points;
}

} // namespace

class TestChannelBoxes : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void clearThenSetBringsTheTraceBack();
    void emptyChannelGivesEmptyFile();
    void programmaticChangesRunNoHandler();
    void failedSaveKeepsTheChannelLive();
    void missingFileOnLoad();
    void decimalSymbolFollowsLocaleChange();
    void loadOnTheWorkerEndsAsIfInstant();
    void saveOnTheWorkerEndsAsIfInstant_data();
    void saveOnTheWorkerEndsAsIfInstant();
    void badLineOnTheWorker();
    void closingDuringATransfer();

private:
    void feed(int packets);
    void click(int k);
    ChannelPoints &channel(int k) { return m_form->iPlot1->Channel(k); }
    // Every transfer from now on runs on the worker thread.
    void onTheWorker() { m_form->Transfers().SetWorkerThreshold(0, 0); }
    void waitForTransfer(QSignalSpy &finished, int k);

    TForm1 *m_form = nullptr;
    std::unique_ptr<QTemporaryDir> m_dir;
    QStringList m_shown;
};

void TestChannelBoxes::init()
{
    CaptureErrors(m_shown);
    m_dir = std::make_unique<QTemporaryDir>();
    m_form = new TForm1;
    m_form->SetStore(ChannelStore(m_dir->path()));
    m_form->SetDecimalSource([] { return '.'; });
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form));
}

void TestChannelBoxes::cleanup()
{
    delete m_form;
    m_form = nullptr;
    HandlerGuard::SetPresenter({});
}

void TestChannelBoxes::feed(int packets)
{
    for (int i = 0; i < packets; ++i)
        m_form->Pipeline().OnPacket(UniformPacket((i * 7919 + 1) % 8388607));
}

void TestChannelBoxes::click(int k)
{
    QCheckBox *box = m_form->ChannelBox(k);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

// Clearing "Channel3" saves and empties channel 2; packets keep it empty;
// setting it again brings back the points, x exactly and y as the double
// nearest its 15-digit text, followed by a gap and the live points: the
// trace is not drawn across the packets it missed.
void TestChannelBoxes::clearThenSetBringsTheTraceBack()
{
    feed(50);
    const QList<PlotPoint> before = pointsOf(channel(2));
    QCOMPARE(before.size(), 50);
    const QByteArray expectedFile = ChannelStoreText(channel(2), '.');

    click(2);
    QVERIFY(!m_form->CheckBox3->isChecked());
    QVERIFY(m_shown.isEmpty());
    QCOMPARE(FileBytes(m_form->Store().FileName(2)), expectedFile);
    QCOMPARE(channel(2).Count(), 0);
    QCOMPARE(channel(1).Count(), 50); // the others are untouched
    feed(5);
    QCOMPARE(channel(2).Count(), 0);

    click(2);
    QVERIFY(m_form->CheckBox3->isChecked());
    QVERIFY(m_shown.isEmpty());
    const QList<PlotPoint> after = pointsOf(channel(2));
    QCOMPARE(after.size(), 50);
    for (int i = 0; i < 50; ++i) {
        QCOMPARE(after[i].x, before[i].x);
        QCOMPARE(after[i].y, QByteArray::number(before[i].y, 'g', 15).toDouble());
        QVERIFY(!after[i].null);
    }
    feed(2);
    QCOMPARE(channel(2).Count(), 53);
    QCOMPARE(channel(2).Point(50), (PlotPoint{55, 0, true})); // the sample index went on counting
    QCOMPARE(channel(2).Point(51).x, 55.0);
    QVERIFY(!channel(2).Point(51).null);
    QCOMPARE(channel(2).Point(52).x, 56.0);
    // Saved again, the gap is a "Null" line.
    click(2);
    QVERIFY(FileBytes(m_form->Store().FileName(2)).contains("\r\n55\tNull\r\n55\t"));
}

void TestChannelBoxes::emptyChannelGivesEmptyFile()
{
    click(0);
    QCOMPARE(FileBytes(m_form->Store().FileName(0)), QByteArray());
    click(0);
    QCOMPARE(channel(0).Count(), 0);
    QVERIFY(m_shown.isEmpty());
    feed(1);
    QCOMPARE(pointsOf(channel(0)).size(), 1); // no gap after an empty file
    QVERIFY(!channel(0).Point(0).null);
}

void TestChannelBoxes::programmaticChangesRunNoHandler()
{
    feed(3);
    m_form->CheckBox4->setChecked(false);
    m_form->CheckBox4->setChecked(true);
    QVERIFY(!QFile::exists(m_form->Store().FileName(3)));
    QCOMPARE(channel(3).Count(), 3);
    QVERIFY(m_shown.isEmpty());
}

// The save fails: the error is shown, the box is set again, and the channel
// keeps its points and goes on taking live ones.
void TestChannelBoxes::failedSaveKeepsTheChannelLive()
{
    const QString dir = m_dir->filePath("missing");
    m_form->SetStore(ChannelStore(dir));
    feed(4);
    click(1);
    QCOMPARE(m_shown, QStringList{QStringLiteral("Cannot create file \"%1/Channel2.cfg\". No such file or directory.").arg(dir)});
    QVERIFY(m_form->CheckBox2->isChecked());
    QCOMPARE(channel(1).Count(), 4);
    feed(1);
    QCOMPARE(channel(1).Count(), 5);
}

void TestChannelBoxes::missingFileOnLoad()
{
    feed(2);
    m_form->CheckBox5->setChecked(false);
    click(4);
    QCOMPARE(m_shown, QStringList{QStringLiteral("Cannot open file \"%1\". No such file or directory.")
                                      .arg(m_form->Store().FileName(4))});
    QVERIFY(m_form->CheckBox5->isChecked());
    QCOMPARE(channel(4).Count(), 2);
    feed(1);
    QCOMPARE(channel(4).Count(), 3);
}

// The decimal symbol is read again when the system announces new regional
// settings, and not before.
void TestChannelBoxes::decimalSymbolFollowsLocaleChange()
{
    char system = '.';
    m_form->SetDecimalSource([&system] { return system; });
    system = ',';
    QCOMPARE(m_form->DecimalSymbol(), '.');
    QEvent change(QEvent::LocaleChange);
    QCoreApplication::sendEvent(qApp, &change);
    QCOMPARE(m_form->DecimalSymbol(), ',');

    m_form->Pipeline().OnPacket(UniformPacket(0x7FFFFF));
    click(6);
    QCOMPARE(FileBytes(m_form->Store().FileName(6)), QByteArray("0\t2,51658201217651\r\n"));
    click(6);
    QCOMPARE(pointsOf(channel(6)), (QList<PlotPoint>{{0, 2.51658201217651}}));
    QVERIFY(m_shown.isEmpty());

    // Read back where the symbol is a point: the first y text fails.
    system = '.';
    QCoreApplication::sendEvent(qApp, &change);
    m_form->CheckBox7->setChecked(false);
    click(6);
    QCOMPARE(m_shown, QStringList{"'2,51658201217651' is not a valid floating point value."});
    QCOMPARE(channel(6).Count(), 0);
}

void TestChannelBoxes::waitForTransfer(QSignalSpy &finished, int k)
{
    QVERIFY(m_form->Transfers().Busy(k));
    QVERIFY(!m_form->ChannelBox(k)->isEnabled()); // no second click while it runs
    QVERIFY(m_form->iPlot1->Progress() && m_form->iPlot1->Progress()->isVisible());
    QAction *editor = m_form->iPlot1->Button(QStringLiteral("Properties"));
    QVERIFY(!editor->isEnabled()); // it could remove the channel under the worker
    QVERIFY(finished.wait(5000));
    QVERIFY(editor->isEnabled());
    QCOMPARE(finished.last().at(0).toInt(), k);
    QVERIFY(m_form->ChannelBox(k)->isEnabled());
    QVERIFY(!m_form->iPlot1->Progress()->isVisible());
}

// Packets that arrive while a channel loads on the worker are appended after
// the loaded points: the channel ends like one whose load was instant.
void TestChannelBoxes::loadOnTheWorkerEndsAsIfInstant()
{
    feed(3000);
    click(2);
    click(3);
    feed(5);
    click(3); // at once, in the handler
    QCOMPARE(channel(3).Count(), 3000);
    onTheWorker();
    QSignalSpy finished(&m_form->Transfers(), &StoreTransfers::Finished);
    click(2);
    QCOMPARE(channel(2).Count(), 0);
    feed(7);
    waitForTransfer(finished, 2);
    QCOMPARE(channel(3).Count(), 3008); // the loaded points, a gap, the live ones
    QVERIFY(channel(3).Point(3000).null);
    QCOMPARE(pointsOf(channel(2)), pointsOf(channel(3)));
    QVERIFY(m_shown.isEmpty());
}

void TestChannelBoxes::saveOnTheWorkerEndsAsIfInstant_data()
{
    QTest::addColumn<bool>("fails");
    QTest::newRow("saved") << false;
    QTest::newRow("folder missing") << true;
}

// A save on the worker empties the channel once written; one that fails
// sets the box again, and the packets that came meanwhile follow the points.
void TestChannelBoxes::saveOnTheWorkerEndsAsIfInstant()
{
    QFETCH(bool, fails);
    const QString dir = fails ? m_dir->filePath("missing") : m_dir->path();
    m_form->SetStore(ChannelStore(dir));
    feed(40);
    const QByteArray text = ChannelStoreText(channel(1), '.');
    onTheWorker();
    QSignalSpy finished(&m_form->Transfers(), &StoreTransfers::Finished);
    click(1);
    feed(3);
    QCOMPARE(channel(1).Count(), 40); // read by the worker, untouched here
    waitForTransfer(finished, 1);
    if (!fails) {
        QVERIFY(m_shown.isEmpty());
        QCOMPARE(FileBytes(m_form->Store().FileName(1)), text);
        QVERIFY(!m_form->CheckBox2->isChecked());
        QCOMPARE(channel(1).Count(), 0);
        return;
    }
    QCOMPARE(m_shown, QStringList{QStringLiteral("Cannot create file \"%1/Channel2.cfg\". No such file or directory.").arg(dir)});
    QVERIFY(m_form->CheckBox2->isChecked());
    QCOMPARE(pointsOf(channel(1)), pointsOf(channel(0)));
}

// A bad line on the worker: the points before it, then a gap and the held
// packets, then the message.
void TestChannelBoxes::badLineOnTheWorker()
{
    QFile file(m_form->Store().FileName(4));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("1\t1\r\n2\tx\r\n3\t3\r\n");
    file.close();
    m_form->CheckBox5->setChecked(false);
    onTheWorker();
    QSignalSpy finished(&m_form->Transfers(), &StoreTransfers::Finished);
    click(4);
    feed(2);
    waitForTransfer(finished, 4);
    QCOMPARE(m_shown, QStringList{"'x' is not a valid floating point value."});
    const QList<PlotPoint> points = pointsOf(channel(4));
    QCOMPARE(points.size(), 4);
    QCOMPARE(points[0], (PlotPoint{1, 1}));
    QCOMPARE(points[1], (PlotPoint{0, 0, true}));
    QCOMPARE(points[2].x, 0.0);
    QCOMPARE(points[3].x, 1.0);
}

// The window may close while a worker runs: it is stopped and waited for.
void TestChannelBoxes::closingDuringATransfer()
{
    feed(20000);
    click(0);
    onTheWorker();
    click(0);
    QVERIFY(m_form->Transfers().Busy(0));
    delete m_form;
    m_form = nullptr;
}

QTEST_MAIN(TestChannelBoxes)
#include "tst_channelboxes.moc"
