#include "ContrastColor.h"
#include "../ManualFrameClock.h"
#include "FrameBudget.h"
#include "FramePacer.h"
#include "ListError.h"
#include "PlotCanvas.h"
#include "PlotEditor.h"
#include "PlotPicture.h"
#include "TiPlot.h"

#include <QApplication>
#include <QBackingStore>
#include <QClipboard>
#include <QImageReader>
#include <QLabel>
#include <QLayout>
#include <QVBoxLayout>
#include <QMimeData>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <QToolBar>
#include <cmath>
#include <functional>

class TestTiPlot : public QObject {
    Q_OBJECT
private slots:
    void toolbarButtonsInOrder();
    void cursorPausesAndStaysPaused();
    void cursorMeasures_data();
    void cursorMeasures();
    void zoomByTwo();
    void mouseModes();
    void wheelInModes_data();
    void wheelInModes();
    void editorAddsRemovesAndRenames();
    void editorShowsEveryRowLegibly();
    void feedSkipsRemovedChannels();
    void savedPictures_data();
    void savedPictures();
    void saveFailureIsReported();
    void clipboardHoldsSvgAndBitmap();
    void vectorPicturesStaySmall_data();
    void vectorPicturesStaySmall();
    void packetRepaintsOnce();
    void ownWindowIsPaced();
    void costlyFramesComeLessOften();
    void screenShowsThePicture();
    void showsChannelsItDoesNotOwn();
};

void TestTiPlot::toolbarButtonsInOrder()
{
    TiPlot plot;
    QCOMPARE(plot.Toolbar()->objectName(), QString("Toolbar 1"));
    QStringList hints;
    // A bare chart shows the twelve only: the groups after them are empty.
    for (QAction *a : plot.Toolbar()->actions()) {
        if (!a->isVisible())
            continue;
        hints << a->toolTip();
        QVERIFY2(!a->icon().isNull(), qPrintable(a->toolTip()));
    }
    QCOMPARE(hints, (QStringList{"Resume All (Tracking)", "Pause All (Tracking)", "Scroll (Axes)",
                                 "Zoom (Axes)", "Zoom Out All Axes", "Zoom In All Axes", "Zoom Box",
                                 "Cursor", "Properties", "Copy to Clipboard", "Save to File", "Print"}));
}

void TestTiPlot::cursorPausesAndStaysPaused()
{
    TiPlot plot;
    PlotModel &m = plot.Model();
    QVERIFY(!plot.Canvas()->CursorVisible());
    for (int x = 0; x <= 150; ++x)
        plot.Model().Channels().Append(0, x, 0);
    QAction *cursor = plot.Button("Cursor");
    cursor->trigger(); // pressed
    QVERIFY(plot.Canvas()->CursorVisible());
    QVERIFY(!m.XAxis().TrackingEnabled() && !m.YAxis().TrackingEnabled());
    plot.Model().Channels().Append(0, 151, 0);
    QCOMPARE(m.XAxis().Min(), 50.0);
    cursor->trigger(); // released
    QVERIFY(!plot.Canvas()->CursorVisible());
    QVERIFY(!m.XAxis().TrackingEnabled());
    plot.Button("Resume All (Tracking)")->trigger();
    QVERIFY(m.XAxis().TrackingEnabled());
    plot.Model().Channels().Append(0, 152, 0);
    QCOMPARE(m.XAxis().Min(), 52.0);
    plot.Button("Pause All (Tracking)")->trigger();
    plot.Model().Channels().Append(0, 153, 0);
    QCOMPARE(m.XAxis().Min(), 52.0);
}

void TestTiPlot::cursorMeasures_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<double>("gain");
    QTest::addColumn<double>("offset");
    QTest::addColumn<QString>("line");
    // Channel 1 holds a square wave of period 20 between -1 and 1 V over x 0..99.
    const QString v = QStringLiteral("V");
    QTest::newRow("Value X-Y") << int(CursorMode::ValueXY) << v << 1.0 << 0.0 << "Channel 1: 25, 1 V";
    QTest::newRow("Value X") << int(CursorMode::ValueX) << v << 1.0 << 0.0 << "Channel 1: 25";
    QTest::newRow("Value Y") << int(CursorMode::ValueY) << v << 1.0 << 0.0 << "Channel 1: 1 V";
    QTest::newRow("Period") << int(CursorMode::Period) << v << 1.0 << 0.0 << "Channel 1: 20";
    QTest::newRow("Peak-Peak") << int(CursorMode::PeakPeak) << v << 1.0 << 0.0 << "Channel 1: 2 V";
    QTest::newRow("Frequency") << int(CursorMode::Frequency) << v << 1.0 << 0.0 << "Channel 1: 0.05";
    // In the channel's unit: value = gain × volts + offset.
    QTest::newRow("newtons") << int(CursorMode::ValueY) << "N" << 10.0 << 0.0 << "Channel 1: 10 N";
    QTest::newRow("prefix from the scaled value") << int(CursorMode::ValueXY) << "Pa" << 1000.0 << 5.0
                                                  << "Channel 1: 25, 1.005 kPa";
    QTest::newRow("millivolts") << int(CursorMode::ValueY) << v << 0.0125 << 0.0 << "Channel 1: 12.5 mV";
    QTest::newRow("no prefix for other units") << int(CursorMode::ValueY) << "°C" << 2000.0 << -3.0
                                               << "Channel 1: 1997 °C";
    QTest::newRow("peak-peak ignores the offset, a negative gain too") << int(CursorMode::PeakPeak) << "N"
                                                                      << -10.0 << 7.0 << "Channel 1: 20 N";
    QTest::newRow("no unit") << int(CursorMode::ValueY) << "" << -0.5 << 0.0 << "Channel 1: -0.5";
    QTest::newRow("period stays in x") << int(CursorMode::Period) << "N" << 10.0 << 1.0 << "Channel 1: 20";
}

void TestTiPlot::cursorMeasures()
{
    QFETCH(int, mode);
    QFETCH(QString, symbol);
    QFETCH(double, gain);
    QFETCH(double, offset);
    QFETCH(QString, line);
    TiPlot plot;
    for (int x = 0; x < 100; ++x)
        plot.Model().Channels().Append(0, x, (x / 10) % 2 ? -1.0 : 1.0);
    plot.Model().Channel(0).SetUnit({symbol, gain, offset});
    plot.SetCursorShown(true);
    plot.Canvas()->SetCursorX(25);
    plot.Canvas()->SetCursorReadoutMode(CursorMode(mode));
    const QStringList lines = plot.Canvas()->CursorLines();
    QCOMPARE(lines.size(), 8);
    QCOMPARE(lines[0], line);
    if (mode != int(CursorMode::ValueX))
        QVERIFY2(lines[1].endsWith("---"), qPrintable(lines[1])); // an empty channel has no reading
}

void TestTiPlot::zoomByTwo()
{
    TiPlot plot;
    PlotModel &m = plot.Model();
    plot.Button("Zoom In All Axes")->trigger();
    // Zooming keeps the middle of each axis. X 0 .. 100 is halved about 50 to 25 .. 75, and Y -2.5
    // .. 2.5 about 0 to -1.25 .. 1.25. The two zooms out that follow double the x span from 50 to
    // 200, so x starts at 50 - 100 = -50.
    QCOMPARE(m.XAxis().Min(), 25.0);
    QCOMPARE(m.XAxis().Span(), 50.0);
    QCOMPARE(m.YAxis().Min(), -1.25);
    QCOMPARE(m.YAxis().Span(), 2.5);
    plot.Button("Zoom Out All Axes")->trigger();
    plot.Button("Zoom Out All Axes")->trigger();
    QCOMPARE(m.XAxis().Min(), -50.0);
    QCOMPARE(m.XAxis().Span(), 200.0);
    QCOMPARE(m.YAxis().Span(), 10.0);
}

void TestTiPlot::mouseModes()
{
    TiPlot plot;
    plot.resize(585, 497);
    // The plot is not shown, so its layout has to be run by hand; until then the canvas does not
    // have its final size and DataRect() would give the wrong pixels to aim at.
    plot.layout()->activate();
    PlotCanvas *canvas = plot.Canvas();
    PlotModel &m = plot.Model();
    const QRect d = canvas->DataRect();
    // The two corners enclose the middle half of each axis: x 25 .. 75 and y -1.25 .. 1.25 in the
    // start ranges. They are whole pixels, so the checks on the box allow a small error.
    const QPoint a(d.left() + d.width() / 4, d.top() + d.height() / 4);
    const QPoint b(d.left() + 3 * d.width() / 4, d.top() + 3 * d.height() / 4);

    // Without a mode the mouse leaves the axes alone.
    QTest::mousePress(canvas, Qt::LeftButton, {}, a);
    QTest::mouseMove(canvas, b);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, b);
    QCOMPARE(m.XAxis().Min(), 0.0);
    QVERIFY(m.XAxis().TrackingEnabled());

    plot.Button("Zoom Box")->trigger();
    QTest::mousePress(canvas, Qt::LeftButton, {}, a);
    QTest::mouseMove(canvas, b);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, b);
    QVERIFY(std::abs(m.XAxis().Min() - 25) < 1 && std::abs(m.XAxis().Span() - 50) < 1);
    QVERIFY(std::abs(m.YAxis().Min() + 1.25) < 0.05 && std::abs(m.YAxis().Span() - 2.5) < 0.05);
    QVERIFY(!m.XAxis().TrackingEnabled()); // the view stays where the user put it

    plot.Button("Scroll (Axes)")->trigger();
    // The mouse modes exclude one another: choosing Scroll releases Zoom Box.
    QVERIFY(!plot.Button("Zoom Box")->isChecked());
    const double min = m.XAxis().Min(), span = m.XAxis().Span();
    // The drag runs from right to left, so the data follows the pointer left and the range moves
    // right: half of a 50 wide view is 25, taking the start from about 25 to about 50. Scrolling
    // shifts the range only, so the span must be exactly the same.
    QTest::mousePress(canvas, Qt::LeftButton, {}, b);
    QTest::mouseMove(canvas, a);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, a);
    QVERIFY(std::abs(m.XAxis().Min() - (min + 25)) < 1); // dragged left by half the view
    QCOMPARE(m.XAxis().Span(), span);

    // Resuming drops both the zoom and the scroll and brings back the ranges from before the
    // pause.
    plot.Button("Resume All (Tracking)")->trigger();
    QCOMPARE(m.XAxis().Min(), 0.0);
    QCOMPARE(m.XAxis().Span(), 100.0);
}

void TestTiPlot::wheelInModes_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QPoint>("turn"); // angleDelta, eighths of a degree
    QTest::addColumn<QRectF>("xy");   // x: x axis min, span; y: y axis min, span
    // Both this row and the next expect the start ranges. The test takes that as the sign that the
    // wheel event must be left unaccepted.
    QTest::newRow("no mode") << "" << 0 << QPoint(0, 480) << QRectF(0, -2.5, 100, 5);
    QTest::newRow("zoom box") << "Zoom Box" << 0 << QPoint(0, 480) << QRectF(0, -2.5, 100, 5);
    // 480 is four notches of 120, which halve the spans. The value under the pointer stays put: x
    // 25 - 25 * 0.5 = 12.5, and y 1.25 - 3.75 * 0.5 = -0.625, where 3.75 is the distance from the
    // bottom of the axis up to the pointer.
    QTest::newRow("zoom about the pointer") << "Zoom (Axes)" << 0 << QPoint(0, 480) << QRectF(12.5, -0.625, 50, 2.5);
    QTest::newRow("zoom, Shift") << "Zoom (Axes)" << int(Qt::ShiftModifier) << QPoint(0, -480)
                                 << QRectF(0, -6.25, 100, 10);
    // One notch scrolls by a tenth of the span: 0.5 on y here, 10 on x in the row below.
    QTest::newRow("scroll") << "Scroll (Axes)" << 0 << QPoint(0, 120) << QRectF(0, -2, 100, 5);
    QTest::newRow("scroll, Ctrl") << "Scroll (Axes)" << int(Qt::ControlModifier) << QPoint(0, -120)
                                  << QRectF(-10, -2.5, 100, 5);
}

void TestTiPlot::wheelInModes()
{
    QFETCH(QString, mode);
    QFETCH(int, modifiers);
    QFETCH(QPoint, turn);
    QFETCH(QRectF, xy);
    TiPlot plot;
    plot.resize(585, 497);
    plot.layout()->activate();
    PlotCanvas *canvas = plot.Canvas();
    PlotModel &m = plot.Model();
    if (!mode.isEmpty())
        plot.Button(mode)->trigger();
    // A quarter in from the left, a quarter down from the top: x 25, y 1.25.
    const QRect d = canvas->DataRect();
    const QPointF at(d.left() + d.width() * 0.25, d.top() + d.height() * 0.25);
    QWheelEvent wheel(at, canvas->mapToGlobal(at), QPoint(), turn, Qt::NoButton,
                      Qt::KeyboardModifiers(modifiers), Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas, &wheel);
    QCOMPARE(wheel.isAccepted(), xy != QRectF(0, -2.5, 100, 5));
    // Within a pixel's worth of the exact ranges.
    QVERIFY2(std::abs(m.XAxis().Min() - xy.x()) < 0.5 && std::abs(m.XAxis().Span() - xy.width()) < 1e-9,
             qPrintable(QStringLiteral("x %1 + %2").arg(m.XAxis().Min()).arg(m.XAxis().Span())));
    QVERIFY2(std::abs(m.YAxis().Min() - xy.y()) < 0.05 && std::abs(m.YAxis().Span() - xy.height()) < 1e-9,
             qPrintable(QStringLiteral("y %1 + %2").arg(m.YAxis().Min()).arg(m.YAxis().Span())));

    // A turn that moved the axes paused tracking; resuming puts the ranges back.
    QCOMPARE(m.XAxis().TrackingEnabled(), !wheel.isAccepted());
    plot.Model().Channels().Append(0, 500, 0);
    plot.Button("Resume All (Tracking)")->trigger();
    QCOMPARE(m.XAxis().Min(), wheel.isAccepted() ? 0.0 : 500.0); // unpaused, the first point moved it
    QCOMPARE(m.YAxis().Min(), -2.5);
    QCOMPARE(m.YAxis().Span(), 5.0);
}

void TestTiPlot::editorAddsRemovesAndRenames()
{
    PlotModel m;
    m.Channel(4).Append(1, 2);
    PlotEditor editor(PlotSettings::From(m));
    QTableWidget *t = editor.ChannelTable();
    QCOMPARE(t->rowCount(), 8);
    t->setCurrentCell(1, 0);
    editor.RemoveSelectedChannel(); // "Channel 2" goes
    editor.AddChannel();
    t->item(3, 0)->setText("Five"); // was "Channel 5"
    PlotSettings s = editor.Settings();
    s.channels[3].color = Qt::darkCyan;
    s.y.span = 10;
    s.x.tracking = false;
    s.Apply(m);

    QCOMPARE(m.ChannelCount(), 8);
    QCOMPARE(m.Channel(0).Title(), QString("Channel 1"));
    QCOMPARE(m.Channel(1).Title(), QString("Channel 3"));
    QCOMPARE(m.Channel(3).Title(), QString("Five"));
    QCOMPARE(m.Look(3).color, QColor(Qt::darkCyan));
    QCOMPARE(m.Channel(3).Count(), 1); // the points stay with their channel
    QCOMPARE(m.Channel(7).Title(), QString("Channel 8"));
    QCOMPARE(m.Channel(7).Count(), 0);
    QCOMPARE(m.YAxis().Span(), 10.0);
    QVERIFY(!m.XAxis().TrackingEnabled());
    QVERIFY(m.YAxis().TrackingEnabled());

    PlotSettings bad = PlotSettings::From(m);
    bad.x.span = 0;
    bad.channels.clear();
    QVERIFY_THROWS_EXCEPTION(VarnelError, bad.Apply(m));
    QCOMPARE(m.ChannelCount(), 8); // refused before anything changed
}

void TestTiPlot::editorShowsEveryRowLegibly()
{
    PlotModel m;
    PlotEditor editor(PlotSettings::From(m));
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QTableWidget *t = editor.ChannelTable();
    QCOMPARE(t->rowCount(), 8);
    // A scroll bar whose maximum is 0 has nowhere to scroll to, so all rows fit. The loop also
    // checks that each colour cell lies wholly inside the viewport.
    QCOMPARE(t->verticalScrollBar()->maximum(), 0);
    for (int row = 0; row < t->rowCount(); ++row) {
        QVERIFY2(t->viewport()->rect().contains(t->visualItemRect(t->item(row, 1))),
                 qPrintable(QString::number(row)));
        // The colour code reads on its own colour: yellow, cyan and lime too.
        const QTableWidgetItem *code = t->item(row, 1);
        QVERIFY2(ContrastRatio(code->foreground().color(), code->background().color()) >= 4.5,
                 qPrintable(code->text()));
    }
}

void TestTiPlot::feedSkipsRemovedChannels()
{
    TiPlot plot;
    PlotSettings s = PlotSettings::From(plot.Model());
    s.channels.resize(5);
    s.Apply(plot.Model());
    for (int k = 0; k < 8; ++k)
        plot.Model().Channels().Append(k, 0, 0.5);
    for (int k = 0; k < 5; ++k)
        QCOMPARE(plot.Channel(k).Count(), 1);
    try {
        plot.Channel(5);
        QFAIL("no error");
    } catch (const EListError &e) {
        QCOMPARE(e.Message(), QString("List index out of bounds (5)"));
    }
}

void TestTiPlot::savedPictures_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("png") << "plot.png";
    QTest::newRow("bmp") << "plot.bmp";
    QTest::newRow("jpeg") << "plot.jpg";
    QTest::newRow("svg") << "plot.svg";
}

void TestTiPlot::savedPictures()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    TiPlot plot;
    plot.resize(585, 497);
    // A thick band of channel 1 (red) across the lower half, channel 6 (lime) across the upper.
    for (int x = 0; x <= 100; ++x) {
        plot.Model().Channels().Append(0, x, -1.25);
        plot.Model().Channels().Append(5, x, 1.25);
    }
    plot.layout()->activate();
    const QString file = dir.filePath(name);
    plot.SaveToFile(file);
    const QSize size = plot.Canvas()->size();
    QImageReader reader(file);
    reader.setScaledSize(size); // an SVG reads back in its view box's pixels
    const QImage img = reader.read();
    QVERIFY(!img.isNull());
    QCOMPARE(img.size(), size);
    const QRect d = plot.Canvas()->DataRect();
    // JPEG smears a two-pixel line's colour; each component within 110 still
    // tells red, lime and black apart.
    auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) < 110 && std::abs(a.green() - b.green()) < 110
            && std::abs(a.blue() - b.blue()) < 110;
    };
    QVERIFY(near(img.pixelColor(d.left() + 5, d.top() + 5), Qt::black));
    QVERIFY(near(img.pixelColor(3, size.height() / 2), Qt::black));
    auto rowHas = [&](double y, QColor c) {
        const int py = d.bottom() + 1 - int((y + 2.5) * d.height() / 5);
        for (int dy = -1; dy <= 1; ++dy)
            if (near(img.pixelColor(d.center().x() + 7, py + dy), c))
                return true;
        return false;
    };
    QVERIFY(rowHas(-1.25, Qt::red));
    QVERIFY(rowHas(1.25, Qt::green));
    QVERIFY(!rowHas(0.3, Qt::red));
}

void TestTiPlot::saveFailureIsReported()
{
    TiPlot plot;
    try {
        plot.SaveToFile("/nonexistent-dir/plot.png");
        QFAIL("no error");
    } catch (const VarnelError &e) {
        // Only the start is compared, because the reason that follows it may vary with the system.
        QVERIFY2(e.Message().startsWith("Cannot create file \"/nonexistent-dir/plot.png\". "),
                 qPrintable(e.Message()));
    }
    QTemporaryDir dir;
    // The folder is writable here, so it is the file extension that is refused.
    QVERIFY_THROWS_EXCEPTION(VarnelError, plot.SaveToFile(dir.filePath("plot.gif")));
}

void TestTiPlot::clipboardHoldsSvgAndBitmap()
{
    PlotModel m;
    // The caller owns the returned object, since no clipboard takes it over here.
    std::unique_ptr<QMimeData> data(PlotPicture::ClipboardData(m, QSize(300, 200)));
    QVERIFY(data->data("image/svg+xml").contains("<svg"));
    QCOMPARE(qvariant_cast<QImage>(data->imageData()).size(), QSize(300, 200));
}

void TestTiPlot::vectorPicturesStaySmall_data()
{
    QTest::addColumn<bool>("pdf");
    QTest::newRow("SVG") << false;
    QTest::newRow("PDF") << true;
}

void TestTiPlot::vectorPicturesStaySmall()
{
    // A million points a channel, zoomed out: the picture holds reduced
    // columns, a few hundred kilobytes, not eight million points.
    QFETCH(bool, pdf);
    PlotModel m;
    for (int k = 0; k < 8; ++k)
        for (int i = 0; i < 1'000'000; ++i)
            m.Channel(k).Append(i, std::sin(i * (0.05 + 0.01 * k) + k) * 2);
    // The view covers all samples, 0 .. 999,999, which puts over 1,700 of them on each pixel
    // column of a 585 wide picture. The limit of 1.5 million bytes is less than a fifth of a byte
    // per point, so it cannot be met by writing the points out.
    m.XAxis().SetMin(0);
    m.XAxis().SetSpan(999'999);
    const QByteArray file = pdf ? PlotPicture::Pdf(m, QSize(585, 497)) : PlotPicture::Svg(m, QSize(585, 497));
    QVERIFY(file.startsWith(pdf ? "%PDF" : "<?xml"));
    QVERIFY2(file.size() < 1'500'000, qPrintable(QString::number(file.size())));
}

void TestTiPlot::packetRepaintsOnce()
{
    TiPlot plot;
    plot.resize(585, 497);
    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    ManualFrameClock clock(FramePacer::Ensure(&plot));
    clock.Advance(0);
    clock.Advance(20 * ManualFrameClock::Ms); // a frame after the last one
    const int before = plot.Canvas()->PaintCount();
    for (int k = 0; k < 8; ++k)
        plot.Model().Channels().Append(k, 0, 0.5);
    clock.Advance(0);
    QCOMPARE(plot.Canvas()->PaintCount(), before + 1);
    QVERIFY(!plot.Model().RepaintRequested());
    // A frame later nothing is left to paint.
    clock.Advance(20 * ManualFrameClock::Ms);
    clock.Advance(0);
    QCOMPARE(plot.Canvas()->PaintCount(), before + 1);
}

// A chart in a window of its own (a second view, a review) is paced like the
// main window: at a packet a millisecond it repaints at most once a frame, and
// the last packet reaches the screen.
void TestTiPlot::ownWindowIsPaced()
{
    ManualFrameClock chartClock; // outlives the chart that is handed it
    TiPlot plot;
    plot.resize(585, 497);
    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    FramePacer *pacer = FramePacer::Ensure(plot.Canvas());
    QCOMPARE(FramePacer::Ensure(&plot), pacer);
    QCOMPARE(plot.findChildren<FramePacer *>().size(), 1);
    ManualFrameClock clock(pacer);
    // Frames that cost nothing, so the chart's frame budget never slows it:
    // the window's pacing is what this case measures, in a build of any speed.
    plot.Canvas()->SetFrameClocks(&chartClock, [] { return qint64(0); });
    clock.Advance(0);

    const int before = plot.Canvas()->PaintCount();
    quint64 x = 0;
    const qint64 spanMs = 300;
    for (; x < spanMs; ++x) {
        for (int k = 0; k < 8; ++k)
            plot.Model().Channels().Append(k, x, 0.5);
        chartClock.Advance(ManualFrameClock::Ms);
        clock.Advance(ManualFrameClock::Ms);
    }
    chartClock.Advance(20 * ManualFrameClock::Ms);
    clock.Advance(20 * ManualFrameClock::Ms); // the last frame
    QVERIFY(!plot.Model().RepaintRequested());
    const int paints = plot.Canvas()->PaintCount() - before;
    QVERIFY2(x > 60, qPrintable(QString::number(x)));
    // 60 frames a second, with one frame of slack at each end.
    QVERIFY2(paints >= 2 && paints <= spanMs * 60 / 1000 + 2,
             qPrintable(QStringLiteral("%1 paints in %2 ms").arg(paints).arg(spanMs)));
}

namespace {

class CountingLabel : public QLabel {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *e) override
    {
        ++paints;
        QLabel::paintEvent(e);
    }
};

} // namespace

void TestTiPlot::costlyFramesComeLessOften()
{
    // The chart's frames may take 15% of the GUI thread: costlier ones come
    // less often, never fewer than 20 a second, and as often as before once
    // they are cheap again; the window's other widgets keep the window's pace
    // and no point is lost.
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *plot = new TiPlot;
    auto *counter = new CountingLabel;
    layout->addWidget(plot);
    layout->addWidget(counter);
    window.resize(585, 560);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ManualFrameClock windowClock(FramePacer::Ensure(&window));
    ManualFrameClock chartClock;
    qint64 cpu = 0, costPerRead = 0; // a paint costs what the time moves between its two reads
    plot->Canvas()->SetFrameClocks(&chartClock, [&] { return cpu += costPerRead; });
    windowClock.Advance(0);

    quint64 x = 0;
    int counts = 0; // the counter's paints in the last second
    // One second of a packet a millisecond; the chart's and the counter's paints in it.
    auto second = [&] {
        const int charts = plot->Canvas()->PaintCount();
        counts = counter->paints;
        for (int ms = 0; ms < 1000; ++ms, ++x) {
            for (int k = 0; k < 8; ++k)
                plot->Model().Channels().Append(k, double(x), double(float(std::sin(double(x) * 0.01 + k))));
            if (ms % 4 == 0) // the counter changes 250 times a second
                counter->setText(QString::number(x));
            chartClock.Advance(ManualFrameClock::Ms);
            windowClock.Advance(ManualFrameClock::Ms);
        }
        counts = counter->paints - counts;
        return plot->Canvas()->PaintCount() - charts;
    };
    struct Step {
        const char *what;
        qint64 costNs;
        int minFrames, maxFrames; // the chart's in the step's last second
    };
    const Step steps[] = {
        {"cheap", 1'000'000, 55, 60},
        {"15 ms a frame", 15'000'000, 19, 21}, // 10 a second would fit: the floor holds
        {"5 ms a frame", 5'000'000, 27, 31},   // 30 a second fit
        {"50 ms a frame", 50'000'000, 19, 21}, // far over: still 20
        {"cheap again", 1'000'000, 55, 60},
    };
    for (const Step &step : steps) {
        costPerRead = step.costNs;
        second(); // the rate settles
        const int frames = second();
        QVERIFY2(frames >= step.minFrames && frames <= step.maxFrames,
                 qPrintable(QStringLiteral("%1: %2 frames").arg(step.what).arg(frames)));
        QVERIFY(frames >= FrameBudget::MinRate - 1);
        // The counter keeps the window's pace.
        QVERIFY2(counts >= 55 && counts <= 61, qPrintable(QStringLiteral("%1: counter %2").arg(step.what).arg(counts)));
        QCOMPARE(qint64(plot->Model().Channel(0).Count()), qint64(x));
    }
    plot->Canvas()->SetFrameClocks(nullptr, {});
}

void TestTiPlot::screenShowsThePicture()
{
    // The canvas paints into the window's bitmap below the toolbar: what it
    // leaves there is the picture of the same plot drawn on its own, after
    // scrolling (drawn over the last frame), a partial repaint, the cursor
    // shown and hidden again, and a new size.
    TiPlot plot;
    plot.resize(585, 497);
    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    PlotCanvas *canvas = plot.Canvas();
    QVERIFY(canvas->y() > 0);
    auto screen = [&] {
        auto *bits = dynamic_cast<QImage *>(plot.backingStore()->paintDevice());
        Q_ASSERT(bits);
        return bits->copy(QRect(canvas->mapTo(&plot, QPoint(0, 0)), canvas->size()))
            .convertToFormat(QImage::Format_RGB32);
    };
    int x = 0;
    auto feed = [&](int n) {
        for (int end = x + n; x < end; ++x)
            for (int k = 0; k < 8; ++k)
                plot.Model().Channels().Append(k, x, float(std::sin(x * 0.1 + k) * (k + 1) * 0.3));
    };
    struct Step {
        const char *what;
        std::function<void()> change;
        bool compare = true;
        QRect repainted = {}; // the part of the face repainted; empty: all of it
    };
    const Step steps[] = {
        {"first points", [&] { feed(141); }},
        {"scrolled", [&] { feed(90); }},
        {"scrolled a little", [&] { feed(3); }},
        {"part repainted", [] {}, true, QRect(10, 10, 60, 40)},
        {"cursor shown", [&] { canvas->SetCursorVisible(true); }, false},
        {"cursor hidden", [&] { canvas->SetCursorVisible(false); }},
        {"resized", [&] {
             plot.resize(700, 420);
             QTRY_COMPARE(canvas->width(), 700);
         }},
        {"scrolled after resizing", [&] { feed(5); }},
    };
    for (const Step &step : steps) {
        step.change();
        // The window shows it in its next frame.
        const int paints = canvas->PaintCount();
        if (step.repainted.isEmpty())
            canvas->update();
        else
            canvas->update(step.repainted);
        QTRY_VERIFY(canvas->PaintCount() > paints);
        if (!step.compare)
            continue;
        const QImage shown = screen();
        const QImage picture = PlotPicture::Image(plot.Model(), canvas->size());
        QCOMPARE(shown.size(), picture.size());
        int differ = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                differ += shown.pixel(x, y) != picture.pixel(x, y);
        QVERIFY2(differ == 0, qPrintable(QStringLiteral("%1: %2 pixels differ").arg(step.what).arg(differ)));
    }
}

// A chart over a channel list that someone else owns and fills (the
// acquisition side): it follows the appends and leaves the list as it was
// when it goes.
void TestTiPlot::showsChannelsItDoesNotOwn()
{
    PlotChannels channels;
    channels.Add(QStringLiteral("A"));
    channels.Add(QStringLiteral("B"));
    {
        TiPlot plot(channels, TiPlot::ChannelEditing::Channels);
        QCOMPARE(channels.ReaderCount(), 1);
        for (int x = 0; x <= 150; ++x)
            channels.Append(1, x, 0.5);
        QCOMPARE(plot.Model().ChannelCount(), 2);
        QCOMPARE(plot.Model().XAxis().Min(), 50.0);
        QCOMPARE(plot.Model().Look(1).color, ChannelLooks::DesignedColor(1));
    }
    QCOMPARE(channels.ReaderCount(), 0);
    QCOMPARE(channels.Channel(1).Count(), qsizetype(151));
}

QTEST_MAIN(TestTiPlot)
#include "tst_tiplot.moc"
