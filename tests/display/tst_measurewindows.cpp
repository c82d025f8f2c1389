/*
 * Drives the statistics and spectrum windows as opened from a chart, mostly with points appended
 * straight to the chart's model. The spectrum is computed by a worker that reports through a
 * signal, so those tests first let any run in progress end, then start their own with Update() and
 * wait for Finished before reading the view. The remaining tests cover window placement, the
 * channel list and dragging the frequency band.
 */
#include "CursorBox.h"
#include "PlotModel.h"
#include "ReadoutText.h"
#include "SpectrumTransform.h"
#include "SpectrumView.h"
#include "SpectrumWindow.h"
#include "StatisticsWindow.h"
#include "TiPlot.h"
#include "WindowPlacement.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QScreen>
#include <QClipboard>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <cmath>
#include <numbers>

class TestMeasureWindows : public QObject {
    Q_OBJECT
private slots:
    void buttonsOpenOneNonModalWindowEach();
    void windowFitsOnItsScreen_data();
    void windowFitsOnItsScreen();
    void toolWindowsOpenWhollyOnTheChartsScreen();
    void spectrumListsSetChannelsAndTicksTheFirst();
    void statisticsFollowTheView();
    void spectrumShowsTheTone();
    void spectrumDropsResultsOfOldSettings();
    void spectrumAveragesTheLastSpectra();
    void bandIsDragged();
};

void TestMeasureWindows::buttonsOpenOneNonModalWindowEach()
{
    TiPlot plot;
    plot.AddMeasureButtons();
    plot.show();
    for (const char *hint : {"Statistics", "Spectrum"}) {
        QAction *button = plot.Button(QString::fromLatin1(hint));
        QVERIFY(button);
        button->trigger();
        QWidget *tool = nullptr;
        // The windows are found by title among all top-level widgets of the application, as a user
        // would tell them apart.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->windowTitle() == QLatin1String(hint) && w->isVisible())
                tool = w;
        QVERIFY2(tool, hint);
        QVERIFY(!tool->isModal());
        QVERIFY(tool->windowFlags() & Qt::Tool);
        button->trigger(); // the same window again
        int count = 0;
        // Hidden windows count as well, so a second window that was created but not shown would
        // also fail the test.
        for (QWidget *w : QApplication::topLevelWidgets())
            count += w->windowTitle() == QLatin1String(hint);
        QCOMPARE(count, 1);
    }
}

void TestMeasureWindows::windowFitsOnItsScreen_data()
{
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("placed");
    const QRect screen(0, 0, 1280, 1024);
    QTest::newRow("room enough: stays") << QRect(100, 100, 760, 560) << screen << QRect(100, 100, 760, 560);
    // The window is moved, not resized: the screen ends at 1280, and 1280 - 760 = 520 is the
    // furthest left edge that still fits.
    QTest::newRow("beyond the right edge") << QRect(1000, 100, 760, 560) << screen << QRect(520, 100, 760, 560);
    QTest::newRow("one pixel beyond") << QRect(521, 100, 760, 560) << screen << QRect(520, 100, 760, 560);
    // Both axes are corrected independently: x rises from -30 to 0, and y drops to 1024 - 560 =
    // 464.
    QTest::newRow("beyond the bottom and left") << QRect(-30, 900, 760, 560) << screen << QRect(0, 464, 760, 560);
    QTest::newRow("larger than the screen: shrunk")
        << QRect(300, 300, 1400, 1100) << screen << QRect(0, 0, 1280, 1024);
    // The available area need not begin at the origin. Its right end is 1280 + 1920 = 3200, so x
    // becomes 3200 - 760 = 2440, and y moves down to 32, below the panel.
    QTest::newRow("a second screen to the right, under a panel")
        << QRect(3000, 10, 760, 560) << QRect(1280, 32, 1920, 1048) << QRect(2440, 32, 760, 560);
}

void TestMeasureWindows::windowFitsOnItsScreen()
{
    QFETCH(QRect, frame);
    QFETCH(QRect, available);
    QFETCH(QRect, placed);
    QCOMPARE(WindowPlacement::Fit(frame, available), placed);
}

void TestMeasureWindows::toolWindowsOpenWhollyOnTheChartsScreen()
{
    // The chart's window hard at the screen's bottom right corner: its tool
    // windows open beside it, on the screen, not off its edge.
    QWidget window;
    // The chart is a child of the window, which deletes it when the test ends.
    TiPlot *plot = new TiPlot(&window);
    plot->resize(585, 497);
    window.resize(600, 520);
    const QRect avail = window.screen()->availableGeometry();
    window.move(avail.right() - 600, avail.bottom() - 520);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The casts give both pointers one type, which the braced list needs.
    for (QWidget *tool : {static_cast<QWidget *>(plot->ShowStatistics()), static_cast<QWidget *>(plot->ShowSpectrum())}) {
        // The frame's size, title bar included, is known only once the window system has shown the
        // window, so the geometry is read after this wait.
        QVERIFY(QTest::qWaitForWindowExposed(tool));
        QVERIFY2(avail.contains(tool->frameGeometry()), qPrintable(tool->windowTitle()));
    }
}

void TestMeasureWindows::spectrumListsSetChannelsAndTicksTheFirst()
{
    // Boxes 1 and 4 cleared: those channels are not listed, and of the rest
    // only the first is ticked. Clearing its box ticks the next one.
    TiPlot plot;
    bool set[8] = {false, true, true, false, true, true, true, true};
    // The array is captured by reference, so a later change to it is what the chart's callback
    // returns next. Indices start at 0: boxes 1 and 4 are set[0] and set[3].
    plot.SetChannelBoxes([&set](int k) { return set[k]; });
    SpectrumWindow *w = plot.ShowSpectrum();
    QCOMPARE(w->ListedChannels(), (std::vector<int>{1, 2, 4, 5, 6, 7}));
    QCOMPARE(w->TickedChannels(), std::vector<int>{1});
    // These pointers are used again after Update() below, so the window must keep its boxes and
    // not build new ones.
    const QList<QCheckBox *> boxes = w->findChildren<QCheckBox *>(QString(), Qt::FindChildrenRecursively);
    QStringList shown;
    for (QCheckBox *b : boxes) {
        // Other check boxes and hidden channel boxes are left out, leaving the rows a user sees.
        if (b->text().startsWith(QLatin1String("Channel")) && b->isVisible())
            shown << b->text();
    }
    QCOMPARE(shown, (QStringList{"Channel 2", "Channel 3", "Channel 5", "Channel 6", "Channel 7", "Channel 8"}));
    // Changing the array alone does nothing to the window; Update() asks for the boxes again and
    // moves the tick to channel index 2.
    set[1] = false;
    w->Update();
    QCOMPARE(w->TickedChannels(), std::vector<int>{2});

    // Each label light on the black row, beside a swatch of its trace's colour.
    for (QCheckBox *b : boxes) {
        if (!b->text().startsWith(QLatin1String("Channel")))
            continue;
        // Skips the eight characters of "Channel " and turns the shown number into an index:
        // "Channel 5" gives 4.
        const int k = b->text().mid(8).toInt() - 1;
        QCOMPARE(b->palette().color(QPalette::WindowText), CursorBox::TextColor);
        const QImage icon = b->icon().pixmap(b->iconSize()).toImage();
        // The middle pixel is sampled so that a border around the swatch cannot affect the colour.
        QCOMPARE(icon.pixelColor(icon.width() / 2, icon.height() / 2), plot.Model().Look(k).color);
        QVERIFY(icon.width() >= 6);
    }
}

void TestMeasureWindows::statisticsFollowTheView()
{
    TiPlot plot;
    PlotModel &m = plot.Model();
    // Each channel is flat at its own index up to x 899, then alternates between that level and 1
    // mV above it. The two halves let the deviation show which points were counted.
    for (int x = 0; x < 1000; ++x)
        for (int k = 0; k < m.ChannelCount(); ++k)
            m.Channels().Append(k, double(x), float(k + (x < 900 ? 0 : 1e-3 * (x % 2))));
    plot.SetLinkFigures([] { return LinkFigures{411.5, 411.5, 10, 28, 1000, 3}; });
    StatisticsWindow *w = plot.ShowStatistics();
    QTableWidget *t = w->View();
    QCOMPARE(t->rowCount(), 8);
    QCOMPARE(t->item(2, 0)->text(), QStringLiteral("Channel 3"));
    // The view tracks the latest points: x 899 .. 999.
    QCOMPARE(t->item(0, 1)->text(), QStringLiteral("101"));
    QCOMPARE(t->horizontalHeaderItem(7)->text(), QStringLiteral("Std dev (µV)"));
    // Of the 101 points 51 are at the base and 50 are 1 mV higher, which gives 1000 × √(51 × 50) /
    // 101 = 499.975 µV, shown as 500.0.
    QCOMPARE(t->item(0, 7)->text(), QStringLiteral("500.0"));
    // The bit rate is the product of three of the figures set above: 411.5 × 10 × 28 = 115220.
    QVERIFY(w->LinkText()->Text().contains(QStringLiteral("Bit rate: 115220 bit/s")));
    QVERIFY(w->LinkText()->Text().contains(QStringLiteral("Discard: 3")));

    // A span of 899 from 0 takes in both ends, so 900 points count, all from the flat part, and
    // the deviation falls to 0.
    m.XAxis().SetMin(0);
    m.XAxis().SetSpan(899);
    w->Refresh();
    QCOMPARE(t->item(0, 1)->text(), QStringLiteral("900"));
    QCOMPARE(t->item(0, 7)->text(), QStringLiteral("0.0"));
    w->CopyTable();
    QCOMPARE(QGuiApplication::clipboard()->text(), w->Table().Text());
    QVERIFY(w->Table().Text().startsWith(QStringLiteral("Channel\tPoints\t")));
}

void TestMeasureWindows::spectrumShowsTheTone()
{
    TiPlot plot;
    PlotModel &m = plot.Model();
    // 3000 points in a row: fewer than asked, so the largest power of two, 2048.
    const double rate = 400;
    // One bin is 400 / 2048 = 0.1953125 Hz wide, so 25 Hz falls exactly on bin 128 and the peak
    // reads 25.000. The rms value is 0.2 / √2 = 0.1414 V. The 0.5 V offset must not be taken for
    // the peak.
    for (int x = 0; x < 3000; ++x)
        m.Channels().Append(0, double(x), float(0.5 + 0.2 * std::sin(2 * std::numbers::pi * 25.0 * x / rate)));
    SpectrumWindow *w = plot.ShowSpectrum();
    // The chart has no link here to measure a rate from, so the rate is typed in.
    w->SetTypedRate(rate);
    for (int k = 1; k < 8; ++k)
        w->SetChannelTicked(k, false);
    QSignalSpy finished(&w->Worker(), &SpectrumWorker::Finished);
    // Opening the window may already have started a run. It has to end first, and its signal is
    // cleared, so that the next wait ends with the run started here.
    if (w->Worker().Busy())
        QVERIFY(finished.wait(5000));
    finished.clear();
    QVERIFY(w->Update());
    QVERIFY(finished.wait(5000));
    const QString readout = w->Readout();
    QVERIFY2(readout.contains(QStringLiteral("Channel 1: peak 25.000 Hz, 141.4 mV rms")), qPrintable(readout));
    QVERIFY2(readout.contains(QStringLiteral("2048 of 16384 points so far")), qPrintable(readout));
    QCOMPARE(w->View()->Curves().size(), std::size_t(1));
}

void TestMeasureWindows::spectrumDropsResultsOfOldSettings()
{
    TiPlot plot;
    PlotModel &m = plot.Model();
    for (int x = 0; x < 5000; ++x)
        m.Channels().Append(0, double(x), float(std::sin(x * 0.1)));
    SpectrumWindow *w = plot.ShowSpectrum();
    QSignalSpy finished(&w->Worker(), &SpectrumWorker::Finished);
    if (w->Worker().Busy())
        QVERIFY(finished.wait(5000));
    w->SetPoints(1024);
    finished.clear();
    QVERIFY(w->Update());
    w->SetPoints(2048); // while that runs
    // The run begun with 1024 points still reports that it has finished, but its result no longer
    // fits the settings. The view stays empty until a new run delivers 2048 points.
    QVERIFY(finished.wait(5000));
    QVERIFY(w->View()->Curves().empty());
    QVERIFY(w->Update());
    QVERIFY(finished.wait(5000));
    QCOMPARE(w->View()->Curves().front().spectrum.points, 2048);
}

void TestMeasureWindows::spectrumAveragesTheLastSpectra()
{
    TiPlot plot;
    PlotModel &m = plot.Model();
    SpectrumWindow *w = plot.ShowSpectrum();
    QSignalSpy finished(&w->Worker(), &SpectrumWorker::Finished);
    if (w->Worker().Busy())
        QVERIFY(finished.wait(5000));
    w->SetPoints(1024);
    w->SetAveraging(2);
    // Three runs of 1024 points, each a different tone; the view shows the
    // mean power of the last two.
    std::vector<Spectrum> each;
    // Holds the expected spectrum of each run, computed directly from the same floats that go into
    // the model.
    quint64 x = 0;
    for (int run = 0; run < 3; ++run) {
        std::vector<float> v(1024);
        for (int i = 0; i < 1024; ++i) {
            // Each tone completes a whole number of cycles in 1024 points, 50, 150 or 250, so its
            // power centres on the bin of that number.
            v[i] = float(std::sin(2 * std::numbers::pi * (50 + 100 * run) * i / 1024));
            // x counts on across the runs, so the latest 1024 points are exactly this run's and no
            // earlier tone is mixed in.
            m.Channels().Append(0, double(x++), v[i]);
        }
        SpectrumTransform t(1024);
        each.emplace_back();
        t.Compute(v.data(), each.back());
        finished.clear();
        QVERIFY(w->Update());
        QVERIFY(finished.wait(5000));
    }
    const Spectrum &shown = w->View()->Curves().front().spectrum;
    // Bin 50 is strong only in the first run, which must have dropped out of the average. Bins 150
    // and 250 each show about half their tone's power.
    for (int k : {50, 150, 250})
        QCOMPARE(shown.binPower[k], (each[1].binPower[k] + each[2].binPower[k]) / 2);
}

void TestMeasureWindows::bandIsDragged()
{
    SpectrumView view;
    view.resize(600, 300);
    view.show();
    QSignalSpy changed(&view, &SpectrumView::BandChanged);
    const double from = view.BandFrom(), to = view.BandTo();
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(100, 150)); // a click alone keeps it
    QCOMPARE(view.BandFrom(), from);
    QCOMPARE(view.BandTo(), to);
    // Right to left, past the left edge: the band runs from 0 to where it began.
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(400, 150));
    // Built by hand so that the event carries the held left button and a position outside the
    // view. A move has no button of its own, hence NoButton beside it.
    QMouseEvent move(QEvent::MouseMove, QPointF(-50, 150), QPointF(-50, 150), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
    // The signal has to come while the button is still down, since no release is sent.
    QVERIFY(changed.count() >= 1);
    QCOMPARE(view.BandFrom(), 0.0);
    // The press at 400 of 600 pixels is about 0.67 of the width; the wide limits avoid depending
    // on exactly where the plot area begins and ends.
    QVERIFY(view.BandTo() > 0.5 && view.BandTo() < 0.8);
}

QTEST_MAIN(TestMeasureWindows)
#include "tst_measurewindows.moc"
