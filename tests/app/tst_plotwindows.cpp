#include "HandlerGuard.h"
#include "PlotCanvas.h"
#include "PlotWindows.h"
#include "RecordingLoader.h"
#include "StatisticsWindow.h"
#include "Unit1.h"

#include <QDeadlineTimer>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

namespace {

const QStringList twelve{"Resume All (Tracking)", "Pause All (Tracking)", "Scroll (Axes)", "Zoom (Axes)",
                         "Zoom Out All Axes", "Zoom In All Axes", "Zoom Box", "Cursor", "Properties",
                         "Copy to Clipboard", "Save to File", "Print"};

QStringList hints(const TiPlot *plot)
{
    QStringList out;
    for (QAction *a : plot->Toolbar()->actions())
        out << (a->isSeparator() ? QStringLiteral("|") : a->toolTip());
    return out;
}

} // namespace

class TestPlotWindows : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void mainPlotOpensTheSecondView();
    void recordingOpensInAReviewWindow_data();
    void recordingOpensInAReviewWindow();
    void badRecordingIsShownAndOpensNothing();
    void closingTheMainWindowClosesThemAll();

private:
    PlotWindow *openRecording(const QByteArray &text);

    TForm1 *m_form = nullptr;
    QTemporaryDir m_dir;
    QStringList m_shown;
};

void TestPlotWindows::init()
{
    m_shown.clear();
    HandlerGuard::SetPresenter([this](const QString &, const QString &text) { m_shown << text; });
    m_form = new TForm1;
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form));
}

void TestPlotWindows::cleanup()
{
    delete m_form;
    HandlerGuard::SetPresenter({});
}

PlotWindow *TestPlotWindows::openRecording(const QByteArray &text)
{
    const QString name = m_dir.filePath(QStringLiteral("rec-%1.csv").arg(qHash(text)));
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
        return nullptr;
    f.close();
    QSignalSpy opened(&m_form->PlotViews(), &PlotWindows::ReviewOpened);
    QSignalSpy failed(m_form->PlotViews().OpenRecording(name), &RecordingLoader::Failed);
    QDeadlineTimer deadline(5000);
    while (opened.isEmpty() && failed.isEmpty() && !deadline.hasExpired())
        QTest::qWait(5);
    return opened.isEmpty() ? nullptr : opened.first().first().value<PlotWindow *>();
}

void TestPlotWindows::mainPlotOpensTheSecondView()
{
    // The main plot's toolbar ends with the buttons added after the twelve;
    // the second view's has the described twelve only.
    TiPlot *main = m_form->iPlot1;
    const QStringList mainHints = twelve
        + QStringList{"|", "Record to File", "Open Recording", "|", "Statistics", "Spectrum", "|", "Open in Window"};
    QCOMPARE(hints(main), mainHints);
    QCOMPARE(main->Button("Open Recording")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));

    PlotCanvas *canvas = main->Canvas();
    QTest::mouseDClick(canvas, Qt::LeftButton, {}, canvas->DataRect().center());
    QPointer<PlotWindow> live = m_form->PlotViews().LiveWindow();
    QVERIFY(live);
    QVERIFY(live->isVisible());
    QCOMPARE(hints(live->Plot()), twelve);
    QCOMPARE(&live->Plot()->Model().Channels(), &main->Model().Channels());

    // The button brings the same window up again rather than a second one.
    main->Button("Open in Window")->trigger();
    QCOMPARE(m_form->PlotViews().LiveWindow(), live.data());

    live->close();
    QTRY_VERIFY(!live);
    QCOMPARE(main->Model().Channels().ReaderCount(), 1);
}

void TestPlotWindows::recordingOpensInAReviewWindow_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QString>("note");
    QTest::newRow("ours") << QByteArray("time_s,packet,Channel 1,\"Volts, in\"\n0,10,0.5,1\n0.1,11,-0.5,2\n"
                                        "0.2,12,0,3\n")
                          << QStringList{"Channel 1", "Volts, in"} << ": 3 rows, 2 traces, x = packet";
    QTest::newRow("header only") << QByteArray("time_s,packet,Channel 1\n") << QStringList{"Channel 1"}
                                 << ": a header and no data: there is nothing to show";
}

void TestPlotWindows::recordingOpensInAReviewWindow()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, titles);
    QFETCH(QString, note);
    PlotWindow *w = openRecording(text);
    QVERIFY(w);
    QVERIFY(w->isVisible());
    QVERIFY(w->windowFlags() & Qt::WindowMaximizeButtonHint);
    QCOMPARE(hints(w->Plot()), twelve + QStringList({"|", "Statistics", "Spectrum"}));
    // The recording's own channels, one row each.
    QCOMPARE(w->Plot()->ShowStatistics()->View()->rowCount(), titles.size());
    QVERIFY2(w->Note()->text().endsWith(note), qPrintable(w->Note()->text()));
    const PlotModel &m = w->Plot()->Model();
    QCOMPARE(m.ChannelCount(), titles.size());
    for (int k = 0; k < titles.size(); ++k)
        QCOMPARE(m.Channel(k).Title(), titles[k]);
    QVERIFY(!m.XAxis().TrackingEnabled() && !m.YAxis().TrackingEnabled());
    if (m.Channel(0).Count() > 0) {
        // All of it in view.
        QCOMPARE(m.XAxis().Min(), 10.0);
        QCOMPARE(m.XAxis().Max(), 12.0);
        QVERIFY(m.YAxis().Min() < -0.5 && m.YAxis().Max() > 3);
    }
    QVERIFY(m_shown.isEmpty());
}

void TestPlotWindows::badRecordingIsShownAndOpensNothing()
{
    QVERIFY(!openRecording("time_s,packet,Channel 1\n0,0,1\n0.1,1,1.5,7\n"));
    QTRY_COMPARE(m_shown.size(), 1);
    QVERIFY2(m_shown[0].endsWith("Line 3 has more fields than the header's 3: \"0.1,1,1.5,7\""),
             qPrintable(m_shown[0]));
    QVERIFY(m_form->PlotViews().ReviewWindows().isEmpty());
}

void TestPlotWindows::closingTheMainWindowClosesThemAll()
{
    QPointer<PlotWindow> a = openRecording("x,y\n0,1\n1,2\n");
    QPointer<PlotWindow> b = openRecording("x,y\n0,3\n1,4\n");
    QPointer<PlotWindow> live = m_form->PlotViews().OpenInWindow();
    QVERIFY(a && b && live);

    // Closing one changes nothing else, and lets go of what it held.
    const std::weak_ptr<PlotChannels> held = a->Plot()->Model().SharedChannels();
    a->close();
    QTRY_VERIFY(!a);
    QVERIFY(held.expired());
    QVERIFY(b && b->isVisible() && live && live->isVisible() && m_form->isVisible());
    QCOMPARE(m_form->PlotViews().ReviewWindows(), QList<PlotWindow *>{b.data()});

    // A recording still being read when the main window closes opens nothing.
    const QString pending = m_dir.filePath("pending.csv");
    QFile f(pending);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x,y\n0,1\n");
    f.close();
    QSignalSpy opened(&m_form->PlotViews(), &PlotWindows::ReviewOpened);
    m_form->PlotViews().OpenRecording(pending);

    m_form->close();
    QTRY_VERIFY(!b && !live);
    QTest::qWait(100);
    QCOMPARE(opened.size(), 0);
    QVERIFY(m_form->PlotViews().ReviewWindows().isEmpty());
    QVERIFY(m_shown.isEmpty());
}

QTEST_MAIN(TestPlotWindows)
#include "tst_plotwindows.moc"
