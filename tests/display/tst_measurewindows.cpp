#include "PlotModel.h"
#include "ReadoutText.h"
#include "SpectrumTransform.h"
#include "SpectrumView.h"
#include "SpectrumWindow.h"
#include "StatisticsWindow.h"
#include "TiPlot.h"

#include <QAction>
#include <QApplication>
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
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->windowTitle() == QLatin1String(hint) && w->isVisible())
                tool = w;
        QVERIFY2(tool, hint);
        QVERIFY(!tool->isModal());
        QVERIFY(tool->windowFlags() & Qt::Tool);
        button->trigger(); // the same window again
        int count = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            count += w->windowTitle() == QLatin1String(hint);
        QCOMPARE(count, 1);
    }
}

void TestMeasureWindows::statisticsFollowTheView()
{
    TiPlot plot;
    PlotModel &m = plot.Model();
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
    QCOMPARE(t->item(0, 7)->text(), QStringLiteral("500.0"));
    QVERIFY(w->LinkText()->Text().contains(QStringLiteral("Bit rate: 115220 bit/s")));
    QVERIFY(w->LinkText()->Text().contains(QStringLiteral("Discard: 3")));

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
    for (int x = 0; x < 3000; ++x)
        m.Channels().Append(0, double(x), float(0.5 + 0.2 * std::sin(2 * std::numbers::pi * 25.0 * x / rate)));
    SpectrumWindow *w = plot.ShowSpectrum();
    w->SetTypedRate(rate);
    for (int k = 1; k < 8; ++k)
        w->SetChannelTicked(k, false);
    QSignalSpy finished(&w->Worker(), &SpectrumWorker::Finished);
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
    quint64 x = 0;
    for (int run = 0; run < 3; ++run) {
        std::vector<float> v(1024);
        for (int i = 0; i < 1024; ++i) {
            v[i] = float(std::sin(2 * std::numbers::pi * (50 + 100 * run) * i / 1024));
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
    QMouseEvent move(QEvent::MouseMove, QPointF(-50, 150), QPointF(-50, 150), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
    QVERIFY(changed.count() >= 1);
    QCOMPARE(view.BandFrom(), 0.0);
    QVERIFY(view.BandTo() > 0.5 && view.BandTo() < 0.8);
}

QTEST_MAIN(TestMeasureWindows)
#include "tst_measurewindows.moc"
