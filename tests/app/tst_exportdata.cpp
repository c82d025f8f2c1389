// Export Data from the windows: the entry's two questions and its dialog
// (started in this run's export folder), the live channels with the packet
// numbers and times the pipeline kept (the plot switched off for a while, so
// x and packet part), each channel in its unit; a recording in review with
// its units exported as it was read, and a foreign one with its own x.
#include "CaptureErrors.h"
#include "DialogFolders.h"
#include "ExportControl.h"
#include "MonotonicClock.h"
#include "PacketGenerator.h"
#include "PlotWindows.h"
#include "TComDataPacket.h"
#include "TiPlot.h"
#include "Unit1.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

QByteArray readAll(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &name, const QByteArray &text)
{
    QFile f(name);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// Feeds n good packets.
void feed(TForm1 &form, int n, quint64 seed)
{
    PacketGenerator gen(seed);
    char out[PacketGenerator::MaxOutputBytes];
    for (int i = 0; i < n; ++i)
        form.ComDataPacket1->RxBuf(out, gen.Next(out).Bytes, MonotonicNs());
}

} // namespace

class TestExportData : public QObject {
    Q_OBJECT
private slots:
    void init() { CaptureErrors(m_shown); }
    void cleanup() { HandlerGuard::SetPresenter({}); }
    void liveChannelsFromTheEntry();
    void reviewExportsWhatItRead_data();
    void reviewExportsWhatItRead();

private:
    QStringList m_shown;
};

void TestExportData::liveChannelsFromTheEntry()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("exports"));
    DialogFolders::ThisRun().Used(DialogFolders::Kind::Export, dir.filePath("exports/earlier.csv"));
    TForm1 form;
    form.iPlot1->Model().Channel(0).SetUnit({"N", 10, 0});
    feed(form, 100, 1);
    form.CheckBox10->click(); // the plot off: 50 packets not plotted
    feed(form, 50, 2);
    form.CheckBox10->click();
    feed(form, 100, 3);
    QCOMPARE(form.iPlot1->Model().Channel(0).Count(), 200);

    const QString name = dir.filePath("exports/live");
    QString started;
    QString asked;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        asked = box->informativeText();
        for (QAbstractButton *b : box->buttons())
            if (b->text() == QStringLiteral("Whole History"))
                QTimer::singleShot(0, [&] {
                    auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
                    QVERIFY(dialog);
                    started = dialog->directory().absolutePath();
                    dialog->selectFile(name);
                    QMetaObject::invokeMethod(dialog, "accept");
                }),
                    b->click();
    });
    auto *control = form.iPlot1->findChild<ExportControl *>();
    QVERIFY(control);
    QSignalSpy ended(control, &ExportControl::Ended);
    form.iPlot1->Button(QStringLiteral("Export Data"))->trigger();
    QCOMPARE(started, QDir(dir.filePath("exports")).absolutePath());
    QVERIFY2(asked.startsWith(QStringLiteral("Whole history: 1600 points.")), qPrintable(asked));
    QVERIFY(ended.wait(10000) || !ended.isEmpty());
    QCOMPARE(m_shown, QStringList());

    // A name without a suffix gets ".csv".
    const QList<QByteArray> lines = readAll(name + ".csv").split('\n');
    QCOMPARE(lines.size(), 1 + 200 + 1);
    QCOMPARE(lines[0], QByteArray("time_s,packet,Channel 1 (N; gain=10; offset=0),Channel 2,Channel 3,Channel 4,"
                                  "Channel 5,Channel 6,Channel 7,Channel 8"));
    double lastTime = -1;
    for (int x = 0; x < 200; ++x) {
        const QList<QByteArray> f = lines[x + 1].split(',');
        QCOMPARE(f.size(), 10);
        // The packet numbers skip the 50 the plot did not take.
        QCOMPARE(f[1].toULongLong(), quint64(x < 100 ? x : x + 50));
        const double t = f[0].toDouble();
        QVERIFY(x == 0 ? t == 0 : t >= lastTime); // microseconds: packets of one read may share one
        lastTime = t;
        const PlotPoint p = form.iPlot1->Model().Channel(0).Point(x);
        QCOMPARE(f[2].toDouble(), 10 * p.y);
        QCOMPARE(f[3].toFloat(), float(form.iPlot1->Model().Channel(1).Point(x).y));
    }

    // The second view exports the same channels with the same stamps.
    auto *second = form.PlotViews().OpenInWindow()->Plot()->findChild<ExportControl *>();
    QVERIFY(second);
    QSignalSpy secondEnded(second, &ExportControl::Ended);
    second->Export(dir.filePath("second.csv"), false);
    QVERIFY(secondEnded.wait(10000));
    QCOMPARE(readAll(dir.filePath("second.csv")), readAll(name + ".csv"));
}

void TestExportData::reviewExportsWhatItRead_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("exported");
    QTest::addColumn<QString>("unit");
    // Ours with units: the packets come back; the times only as far as the
    // review keeps them (it keeps none yet).
    QTest::newRow("ours") << QByteArray("time_s,packet,Force (N; gain=10; offset=1),Load (left) (V)\n"
                                        "0.000000,10,6,0.5\n0.002000,11,-4,\n0.004000,13,1,-0.25\n")
                          << QByteArray("time_s,packet,Force (N; gain=10; offset=1),Load (left) (V)\n"
                                        ",10,6,0.5\n,11,-4,\n,13,1,-0.25\n")
                          << "N";
    QTest::newRow("foreign") << QByteArray("t;Temp (degC)\n0,5;21,5\n1,25;22\n")
                             << QByteArray("t,Temp (degC)\n0.5,21.5\n1.25,22\n") << "degC";
}

void TestExportData::reviewExportsWhatItRead()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, exported);
    QFETCH(QString, unit);
    QTemporaryDir dir;
    const QString in = dir.filePath("in.csv");
    writeFile(in, text);
    TForm1 form;
    QSignalSpy opened(&form.PlotViews(), &PlotWindows::ReviewOpened);
    form.PlotViews().OpenRecording(in);
    QVERIFY(opened.wait(10000));
    auto *w = opened[0][0].value<PlotWindow *>();
    QCOMPARE(w->Plot()->Model().Channel(0).Unit().symbol, unit);
    auto *control = w->Plot()->findChild<ExportControl *>();
    QVERIFY(control);
    QSignalSpy ended(control, &ExportControl::Ended);
    const QString out = dir.filePath("out.csv");
    control->Export(out, false);
    QVERIFY(ended.wait(10000));
    QCOMPARE(m_shown, QStringList());
    QCOMPARE(readAll(out), exported);
}

QTEST_MAIN(TestExportData)
#include "tst_exportdata.moc"
