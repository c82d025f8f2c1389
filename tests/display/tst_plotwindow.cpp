#include "PlotCanvas.h"
#include "PlotEditor.h"
#include "PlotPicture.h"
#include "PlotWindow.h"

#include <QBackingStore>
#include <QPointer>
#include <QTableWidget>
#include <QTest>
#include <cmath>

namespace {

int pixelsDiffering(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return -1;
    int differ = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            differ += a.pixel(x, y) != b.pixel(x, y);
    return differ;
}

// What the window's bitmap holds where the chart's data canvas lies.
QImage onScreen(QWidget *window, PlotCanvas *canvas)
{
    auto *bits = dynamic_cast<QImage *>(window->backingStore()->paintDevice());
    Q_ASSERT(bits);
    return bits->copy(QRect(canvas->mapTo(window, QPoint(0, 0)), canvas->size())).convertToFormat(QImage::Format_RGB32);
}

void feed(TiPlot &plot, int &x, int n)
{
    for (int end = x + n; x < end; ++x)
        for (int k = 0; k < 8; ++k)
            plot.Model().Channels().Append(k, x, float(std::sin(x * 0.1 + k) * (k + 1) * 0.3));
}

} // namespace

class TestPlotWindow : public QObject {
    Q_OBJECT
private slots:
    void secondViewShowsAndFollowsTheSamePoints();
    void secondViewHasAxesOfItsOwn();
    void closedViewCostsNothing();
};

void TestPlotWindow::secondViewShowsAndFollowsTheSamePoints()
{
    TiPlot main;
    main.resize(585, 497);
    int x = 0;
    feed(main, x, 141);
    PlotWindow live(main.Model(), TiPlot::ChannelEditing::AxesOnly);
    live.Plot()->Model().TakeAxes(main.Model());
    live.resize(1000, 700);
    live.show();
    QVERIFY(QTest::qWaitForWindowExposed(&live));
    PlotCanvas *canvas = live.Plot()->Canvas();
    const QSize size = canvas->size();
    QVERIFY(size.width() > main.Canvas()->width());

    QCOMPARE(pixelsDiffering(PlotPicture::Image(live.Plot()->Model(), size), PlotPicture::Image(main.Model(), size)),
             0);

    // New points reach the second view through its own axes and frame
    // throttle: it repaints by itself and shows what the main plot would.
    const int paints = canvas->PaintCount();
    feed(main, x, 90);
    QCOMPARE(live.Plot()->Model().XAxis().Min(), main.Model().XAxis().Min());
    QTRY_VERIFY(canvas->PaintCount() > paints && !live.Plot()->Model().RepaintRequested());
    QCOMPARE(pixelsDiffering(onScreen(&live, canvas), PlotPicture::Image(main.Model(), size)), 0);

    // Titles and colours belong to the channels: set in the main plot, the
    // second view shows them.
    PlotSettings s = PlotSettings::From(main.Model());
    s.channels[0].title = "Pressure";
    s.channels[2].color = QColor(200, 200, 200);
    s.Apply(main.Model());
    QCOMPARE(live.Plot()->Model().Channel(0).Title(), QString("Pressure"));
    QTRY_VERIFY(!live.Plot()->Model().RepaintRequested());
    canvas->repaint();
    QCOMPARE(pixelsDiffering(onScreen(&live, canvas), PlotPicture::Image(main.Model(), size)), 0);
}

void TestPlotWindow::secondViewHasAxesOfItsOwn()
{
    TiPlot main;
    PlotWindow live(main.Model(), TiPlot::ChannelEditing::AxesOnly);
    PlotModel &view = live.Plot()->Model();
    view.TakeAxes(main.Model());
    int x = 0;
    feed(main, x, 50);

    live.Plot()->PauseAll();
    live.Plot()->ZoomAll(0.5);
    feed(main, x, 200);
    QCOMPARE(main.Model().XAxis().Min(), 149.0); // the main plot tracks on
    QCOMPARE(view.XAxis().Min(), 25.0);         // the paused, zoomed view stays
    QCOMPARE(view.XAxis().Span(), 50.0);
    QVERIFY(main.Model().XAxis().TrackingEnabled());

    // Its Properties edits its axes only: no channels in the editor, and
    // applying leaves the channels and the main plot's axes alone.
    PlotSettings s = PlotSettings::From(view, false);
    QVERIFY(s.channels.empty());
    PlotEditor editor(s);
    QVERIFY(!editor.ChannelTable()->isVisibleTo(&editor));
    PlotSettings edited = editor.Settings();
    QVERIFY(!edited.withChannels);
    edited.y = {-10, 20, false};
    edited.Apply(view);
    QCOMPARE(view.ChannelCount(), 8);
    QCOMPARE(main.Model().Channel(7).Title(), QString("Channel 8"));
    QCOMPARE(view.YAxis().Min(), -10.0);
    QCOMPARE(main.Model().YAxis().Min(), -2.5);
    QCOMPARE(main.Model().Channel(0).Count(), qsizetype(250));
}

void TestPlotWindow::closedViewCostsNothing()
{
    // A closed second view is gone: the channels no longer know it, so a
    // point costs what it cost before the view was opened.
    TiPlot main;
    const PlotChannels &channels = main.Model().Channels();
    QCOMPARE(channels.ReaderCount(), 1);
    QPointer<PlotWindow> live = new PlotWindow(main.Model(), TiPlot::ChannelEditing::AxesOnly);
    live->show();
    QVERIFY(QTest::qWaitForWindowExposed(live));
    QCOMPARE(channels.ReaderCount(), 2);
    live->close();
    QTRY_VERIFY(!live);
    QCOMPARE(channels.ReaderCount(), 1);
    int x = 0;
    feed(main, x, 150);
    QCOMPARE(main.Model().XAxis().Min(), 49.0);
}

QTEST_MAIN(TestPlotWindow)
#include "tst_plotwindow.moc"
