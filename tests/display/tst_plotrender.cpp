#include "CursorReadout.h"
#include "NaturalSpline.h"
#include "PlotModel.h"
#include "PlotRenderer.h"
#include "ScaleMap.h"
#include "TraceReducer.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRandomGenerator>
#include <QTest>
#include <climits>
#include <cmath>
#include <functional>
#include <map>

Q_DECLARE_METATYPE(QList<double>)

namespace {

constexpr QRgb Black = 0xff000000;

QImage render(const PlotModel &m, QSize size = QSize(585, 471))
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::gray);
    QPainter p(&img);
    PlotRenderer().Render(p, img.rect(), m);
    return img;
}

QRect dataRect(const PlotModel &m, const QImage &img)
{
    return PlotRenderer().Layout(img.rect(), m, &img).data;
}

// How many pixels of the colour a column range of the data area holds.
int countColor(const QImage &img, QRect area, QColor c)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += img.pixel(x, y) == c.rgb();
    return n;
}

// Pixels of white text: white, with grey edges where the font is smoothed.
int countText(const QImage &img, QRect area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor p = img.pixelColor(x, y);
            n += p.red() == p.green() && p.green() == p.blue() && p.red() > 100;
        }
    return n;
}

} // namespace

class TestPlotRender : public QObject {
    Q_OBJECT
private slots:
    void face();
    void runsAndNulls();
    void densePeakIsKept_data();
    void densePeakIsKept();
    void reusedRendererFollowsChanges();
    void fallingBackXDrawsEveryPass();
    void otherBitmapsGetTheSamePixels();
    void framesMatchFullRedraws_data();
    void framesMatchFullRedraws();
    void reducerSpansPerColumn_data();
    void reducerSpansPerColumn();
    void matchesAPlainDrawing_data();
    void matchesAPlainDrawing();
    void vectorDevicesGetBoundedPrimitives_data();
    void vectorDevicesGetBoundedPrimitives();
    void labelsStayReadableFarOut_data();
    void labelsStayReadableFarOut();
    void cursorShowsWholeX_data();
    void cursorShowsWholeX();
};

void TestPlotRender::face()
{
    PlotModel m;
    for (int x = 0; x <= 100; ++x)
        m.Channel(0).Append(x, 0);       // red across the middle
    m.Channel(5).Append(0, 1.5);         // lime, a slope from 0 to 100
    m.Channel(5).Append(100, 1.5);
    const QImage img = render(m);
    const QRect d = dataRect(m, img);

    QCOMPARE(img.pixel(0, 5), QColor(128, 128, 128).rgb()); // bevel: shadow on top-left
    QCOMPARE(img.pixel(img.width() - 1, img.height() - 1), QColor(Qt::white).rgb());
    QCOMPARE(img.pixel(4, 4), Black);                         // margin
    QCOMPARE(img.pixel(d.left() + 3, d.top() + 3), Black);    // transparent data area
    const QRgb green = QColor(0, 128, 0).rgb();
    QCOMPARE(img.pixel(d.left(), d.center().y() + 13), green); // left edge of the grid
    QCOMPARE(img.pixel(d.right(), d.center().y() + 13), green);
    QCOMPARE(img.pixel(d.center().x() + 13, d.top()), green);
    QCOMPARE(img.pixel(d.center().x() + 13, d.bottom()), green);

    // y = 0 lies in the middle of -2.5 .. 2.5; the pen is two pixels wide.
    const int y0 = d.top() + d.height() / 2;
    const QRect mid(d.left() + 20, y0 - 2, d.width() - 40, 5);
    const int red = countColor(img, mid, Qt::red);
    QVERIFY2(red >= 2 * (d.width() - 40) - 4 && red <= 2 * (d.width() - 40) + 4, qPrintable(QString::number(red)));
    QVERIFY(countColor(img, QRect(d.left() + 20, d.top() + 2, d.width() - 40, d.height() / 2 - 10), Qt::green) > 0);

    // Legend: a short line in each channel's colour right of the data area, titles in white.
    const QRect legend(d.right() + 2, d.top(), img.width() - d.right() - 4, d.height());
    for (int k = 0; k < 8; ++k)
        QVERIFY2(countColor(img, legend, m.Look(k).color) >= 20, qPrintable(QString::number(k)));
    QVERIFY(countText(img, legend.adjusted(24, 0, 0, 0)) > 200);
    // Tick labels in white below and left of the data area.
    QVERIFY(countText(img, QRect(d.left(), d.bottom() + 9, d.width(), 12)) > 50);
    QVERIFY(countText(img, QRect(8, d.top(), d.left() - 10, d.height())) > 50);
}

void TestPlotRender::runsAndNulls()
{
    // Channel 3 (blue): a run over 0..40, a null at 50, a lone point at 70, a
    // null at 80, then a run over 90..100.
    PlotModel m;
    ChannelPoints &c = m.Channel(2);
    for (int x = 0; x <= 40; ++x)
        c.Append(x, 1);
    c.Append(50, 0);
    c.MarkLastNull();
    c.Append(70, 1);
    c.Append(80, 0);
    c.MarkLastNull();
    c.Append(90, 1);
    c.Append(100, 1);
    const QImage img = render(m);
    const QRect d = dataRect(m, img);
    auto column = [&](double x) {
        const int px = d.left() + int(x * d.width() / 100);
        return QRect(px - 1, d.top() + 1, 3, d.height() - 2);
    };
    const QColor blue(0, 0, 255);
    QVERIFY(countColor(img, column(20), blue) > 0);
    QVERIFY(countColor(img, column(95), blue) > 0);
    for (double x : {45.0, 55.0, 65.0, 70.0, 75.0, 85.0}) // the gaps and the single point draw nothing
        QVERIFY2(countColor(img, column(x), blue) == 0, qPrintable(QString::number(x)));

    // Values beyond double range (a store file may hold 1e999) draw no garbage.
    PlotModel huge;
    for (double y : {0.0, qInf(), 0.0, -qInf(), 1.0, 1.0})
        huge.Channel(0).Append(huge.Channel(0).Count() * 20.0, y);
    const QImage hugeImg = render(huge);
    QVERIFY(countColor(hugeImg, dataRect(huge, hugeImg), Qt::red) > 0);

    // Points and views far out on the axis neither crash nor draw outside.
    PlotModel far;
    far.Channel(0).Append(0, 0);
    far.Channel(0).Append(1e300, 1);
    far.Channel(1).Append(-1e300, 1);
    far.Channel(1).Append(-1e299, 1);
    for (auto [min, span] : {std::pair{0.0, 100.0}, {-1e300, 2e300}, {1e300, 1e-3}}) {
        far.XAxis().SetMin(min);
        far.XAxis().SetSpan(span);
        const QImage farImg = render(far);
        QCOMPARE(farImg.pixel(3, 3), Black);
    }

    // One point alone shows nothing at all.
    PlotModel one;
    one.Channel(0).Append(50, 0);
    const QImage lone = render(one);
    QCOMPARE(countColor(lone, dataRect(one, lone), Qt::red), 0);
}

void TestPlotRender::densePeakIsKept_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("spike");
    QTest::newRow("500 points a column") << 200'000 << 123'457;
    QTest::newRow("5000 points a column, read from blocks") << 2'000'000 << 1'234'567;
}

void TestPlotRender::densePeakIsKept()
{
    // Many points a pixel column over x 0 .. 50000: one sample of 2.4 among
    // zeros must show at its place.
    QFETCH(int, points);
    QFETCH(int, spike);
    PlotModel m;
    const double step = 50'000.0 / points;
    for (int i = 0; i < points; ++i)
        m.Channel(0).Append(i * step, i == spike ? 2.4 : 0.0);
    m.XAxis().SetMin(0);
    m.XAxis().SetSpan(50'000);
    const QImage img = render(m);
    const QRect d = dataRect(m, img);
    const int px = d.left() + int(spike * step * d.width() / 50'000);
    const QRect nearTop(px - 2, d.top() + 1, 5, 8); // 2.4 is just below the top
    QVERIFY(countColor(img, nearTop, Qt::red) > 0);
    QCOMPARE(countColor(img, QRect(d.left() + 2, d.top() + 1, px - d.left() - 6, 8), Qt::red), 0);
    QCOMPARE(countColor(img, QRect(px + 4, d.top() + 1, d.right() - px - 6, 8), Qt::red), 0);
    // The zero line runs across the whole width.
    const int y0 = d.top() + d.height() / 2;
    QVERIFY(countColor(img, QRect(d.left() + 2, y0 - 2, d.width() - 4, 5), Qt::red) >= 2 * (d.width() - 4) - 8);
}

void TestPlotRender::reusedRendererFollowsChanges()
{
    // A renderer kept across frames draws each frame as a new one would,
    // whatever it drew before: other ranges, titles and sizes.
    PlotModel m;
    for (int x = 0; x <= 300; ++x)
        for (int k = 0; k < 8; ++k)
            m.Channel(k).Append(x, std::sin(x * 0.07 + k) * (k + 1));
    PlotRenderer kept;
    struct Step {
        double xMin, xSpan, yMin, ySpan;
        QString title;
        QColor color;
        QSize size;
    };
    const Step steps[] = {
        {0, 100, -10, 20, "Channel 1", Qt::red, {585, 471}},
        {37, 100, -10, 20, "Channel 1", Qt::red, {585, 471}},
        {37, 250, -3.3, 6.1, "Channel 1", Qt::red, {585, 471}},
        {37, 250, -3.3, 6.1, "A much longer title", Qt::red, {585, 471}},
        {37, 250, -3.3, 6.1, "A much longer title", Qt::cyan, {585, 471}},
        {150, 0.5, 0.25, 0.01, "A much longer title", Qt::cyan, {700, 300}},
        {0, 100, -10, 20, "Channel 1", Qt::red, {585, 471}},
    };
    for (const Step &s : steps) {
        m.XAxis().SetMin(s.xMin);
        m.XAxis().SetSpan(s.xSpan);
        m.YAxis().SetMin(s.yMin);
        m.YAxis().SetSpan(s.ySpan);
        m.Channel(0).SetTitle(s.title);
        m.SetColor(0, s.color);
        QImage img(s.size, QImage::Format_RGB32);
        {
            QPainter p(&img);
            kept.Render(p, img.rect(), m);
        }
        QCOMPARE(img, render(m, s.size));
    }
}

void TestPlotRender::fallingBackXDrawsEveryPass()
{
    // A store file whose x falls back: two passes over the same x at two
    // levels, drawn in list order; both show over the whole view.
    PlotModel m;
    for (double level : {1.0, -1.0})
        for (int x = 0; x < 200; ++x)
            m.Channel(0).Append(x, level);
    m.XAxis().SetMin(50);
    m.XAxis().SetSpan(100);
    const QImage img = render(m);
    const QRect d = dataRect(m, img);
    const ScaleMap map(m.XAxis(), m.YAxis(), d);
    for (double v : {1.0, -1.0}) {
        const int py = int(map.YToPixel(v));
        QVERIFY2(countColor(img, QRect(d.left() + 2, py - 2, d.width() - 4, 5), Qt::red) >= 2 * (d.width() - 4),
                 qPrintable(QString::number(v)));
    }
}

void TestPlotRender::otherBitmapsGetTheSamePixels()
{
    // A pixmap, and an image painted under a shifted painter, cannot take
    // the runs directly: they get the traces through an image of the
    // renderer's own, and must show the same pixels.
    PlotModel m;
    for (int x = 0; x <= 3000; ++x)
        for (int k = 0; k < 8; ++k)
            m.Channel(k).Append(x, std::sin(x * (0.01 + 0.003 * k) + k) * 2);
    m.XAxis().SetMin(0);
    m.XAxis().SetSpan(3000);
    const QImage want = render(m);
    QPixmap pixmap(want.size());
    {
        QPainter p(&pixmap);
        PlotRenderer().Render(p, pixmap.rect(), m);
    }
    QCOMPARE(pixmap.toImage().convertToFormat(QImage::Format_RGB32), want);
    QImage shifted(want.size() + QSize(7, 3), QImage::Format_RGB32);
    {
        QPainter p(&shifted);
        p.translate(7.5, 3); // half a pixel: no longer the image's own pixels
        PlotRenderer().Render(p, want.rect(), m);
    }
    const QRect d = dataRect(m, want);
    QVERIFY(countColor(shifted, d.translated(7, 3), m.Look(7).color) > 1000);
}

namespace {

using PointList = QList<QPointF>;

// Per column of a reduction: the lowest and highest pixel row its lines reach there.
std::map<int, std::pair<double, double>> columnExtents(const TraceLines &lines)
{
    std::map<int, std::pair<double, double>> out;
    for (const QPointF &p : lines.points) {
        auto [it, fresh] = out.try_emplace(int(std::floor(p.x())), p.y(), p.y());
        it->second.first = std::min(it->second.first, p.y());
        it->second.second = std::max(it->second.second, p.y());
    }
    return out;
}

} // namespace

void TestPlotRender::framesMatchFullRedraws_data()
{
    QTest::addColumn<int>("dpr");
    QTest::newRow("ratio 1") << 1;
    QTest::newRow("ratio 2") << 2;
}

void TestPlotRender::framesMatchFullRedraws()
{
    // The screen's frames keep the still face and repaint only the moving
    // part after new data; after any sequence of them the window shows what
    // a full redraw of the same view shows.
    QFETCH(int, dpr);
    PlotModel m;
    int x = 0;
    auto append = [&](int n) {
        for (int end = x + n; x < end; ++x)
            for (int k = 0; k < m.ChannelCount(); ++k)
                m.Channel(k).Append(x, std::sin(x * (0.05 + 0.01 * k) + k) * 2);
    };
    append(150);
    QSize size(585, 471);
    QImage window;
    auto resize = [&](QSize s) {
        size = s;
        window = QImage(size * dpr, QImage::Format_RGB32);
        window.setDevicePixelRatio(dpr);
        window.fill(Qt::magenta);
    };
    resize(size);
    PlotRenderer kept;
    struct Step {
        const char *what;
        std::function<void()> change;
        bool dataOnly; // repaint only the moving part, as new data does
    };
    const Step steps[] = {
        {"first frame", [] {}, false},
        {"appended", [&] { append(7); }, true},
        {"scrolled by a third of a column", [&] { m.XAxis().SetMin(m.XAxis().Min() + 0.3 * 100 / 480); }, true},
        {"scrolled by a fraction again", [&] { m.XAxis().SetMin(m.XAxis().Min() + 0.77 * 100 / 480); }, true},
        {"appended and scrolled", [&] { append(3); m.XAxis().SetMin(m.XAxis().Min() + 2.5); }, true},
        {"zoomed in x", [&] { m.XAxis().SetSpan(37.5); }, true},
        {"zoomed in y", [&] { m.YAxis().SetMin(-1.3); m.YAxis().SetSpan(2.9); }, false},
        {"resized", [&] { resize(QSize(700, 300)); }, false},
        {"appended after resizing", [&] { append(11); }, true},
        {"a channel hidden", [&] { m.RemoveChannel(7); }, true},
        {"appended without it", [&] { append(5); }, true},
        {"the channel shown again", [&] {
             m.AddChannel(QStringLiteral("Channel 8"), Qt::yellow);
             append(4);
         }, true},
        {"its title changed", [&] { m.Channel(7).SetTitle(QStringLiteral("A much longer title")); }, true},
        // Past the size whose still face is kept: the face is drawn with each frame.
        {"resized past the kept face", [&] { resize(QSize(1300, 1160)); }, false},
        {"appended, large", [&] { append(6); }, true},
        {"scrolled by a fraction, large", [&] { m.XAxis().SetMin(m.XAxis().Min() + 0.41); }, true},
        {"zoomed in y, large", [&] { m.YAxis().SetSpan(2.1); }, true},
        {"resized back", [&] { resize(QSize(585, 471)); }, false},
        {"appended after resizing back", [&] { append(2); }, true},
    };
    for (const Step &step : steps) {
        step.change();
        const QRect rect(QPoint(0, 0), size);
        const int stillDraws = kept.StillDraws();
        {
            QPainter p(&window);
            const QRect shown = step.dataOnly ? kept.MovingPart(rect, m, &window) : rect;
            p.setClipRect(shown);
            kept.Render(p, rect, m, PlotRenderer::Paint::Frame, shown);
        }
        if (step.dataOnly && kept.StillDraws() != stillDraws) {
            // As the canvas does: the still face changed beyond the moving
            // part, so the rest is repainted.
            QPainter p(&window);
            kept.Render(p, rect, m, PlotRenderer::Paint::Frame);
        }
        QImage want(size * dpr, QImage::Format_RGB32);
        want.setDevicePixelRatio(dpr);
        {
            QPainter p(&want);
            PlotRenderer().Render(p, rect, m);
        }
        QVERIFY2(window == want, step.what);
    }
}

void TestPlotRender::reducerSpansPerColumn_data()
{
    // Ten columns over x 0 .. 100 (so 10 x each) and rows 0 .. 10 for y 10 .. 0.
    QTest::addColumn<PointList>("points");
    QTest::addColumn<int>("lines");
    QTest::addColumn<QList<double>>("top");    // per column, the highest row reached
    QTest::addColumn<QList<double>>("bottom"); // per column, the lowest
    PointList saw;
    for (int x = 0; x < 100; ++x)
        saw << QPointF(x, x % 10);
    const QList<double> ones(10, 1.0), tens(10, 10.0);
    QTest::newRow("ten points a column span 0 .. 9") << saw << 1 << ones << tens;
    PointList spike;
    for (int x = 0; x < 100; ++x)
        spike << QPointF(x, x == 43 ? 7 : 0);
    QList<double> spikeTop = tens;
    spikeTop[4] = 3;
    QTest::newRow("one spike keeps its column's peak") << spike << 1 << spikeTop << tens;
    PointList twice = saw;
    for (int x = 0; x < 100; ++x)
        twice << QPointF(x, 9 - x % 10);
    QTest::newRow("x falling back: a second line") << twice << 2 << ones << tens;
    QTest::newRow("all out of view") << PointList{{200, 1}, {300, 2}} << 0 << QList<double>{} << QList<double>{};
}

void TestPlotRender::reducerSpansPerColumn()
{
    QFETCH(PointList, points);
    QFETCH(int, lines);
    QFETCH(QList<double>, top);
    QFETCH(QList<double>, bottom);
    PointStore s;
    for (const QPointF &p : points)
        s.Append(p.x(), p.y());
    const ScaleMap map(0, 100, 0, 10, QRectF(0, 0, 10, 10));
    TraceLines out;
    TraceReducer().Reduce(s, map, out);
    QCOMPARE(out.Count(), qsizetype(lines));
    const auto extents = columnExtents(out);
    for (int c = 0; c < top.size(); ++c) {
        QVERIFY2(extents.count(c), qPrintable(QString("column %1 is empty").arg(c)));
        QCOMPARE(extents.at(c).first, top[c]);
        QCOMPARE(extents.at(c).second, bottom[c]);
    }
    // At most four vertices a column and one at each end, however many points.
    QVERIFY(qsizetype(out.points.size()) <= 4 * 10 * lines + 2 * lines);
}

namespace {

// The rows of a colour in each column of an area: first and last, or -1.
std::vector<std::pair<int, int>> colourRows(const QImage &img, const QRect &area, QRgb c)
{
    std::vector<std::pair<int, int>> out(std::size_t(area.width()), {-1, -1});
    for (int x = area.left(); x <= area.right(); ++x)
        for (int y = area.top(); y <= area.bottom(); ++y)
            if (img.pixel(x, y) == c) {
                auto &r = out[std::size_t(x - area.left())];
                if (r.first < 0)
                    r.first = y;
                r.second = y;
            }
    return out;
}

} // namespace

void TestPlotRender::matchesAPlainDrawing_data()
{
    QTest::addColumn<QString>("scene");
    QTest::addColumn<double>("dpr");
    for (double dpr : {1.0, 2.0}) {
        const QString at = dpr == 1 ? QString() : QStringLiteral(" at ratio 2");
        QTest::newRow(qPrintable("random walk, 40 points a column" + at)) << "walk" << dpr;
        QTest::newRow(qPrintable("single-sample spikes among noise" + at)) << "spikes" << dpr;
        QTest::newRow(qPrintable("sparse sine, a spline" + at)) << "sine" << dpr;
    }
}

void TestPlotRender::matchesAPlainDrawing()
{
    // The renderer against QPainter drawing the same trace plainly: every
    // point as one polyline where points are dense, the spline evaluated at
    // every device column where they are sparse. Per column the trace must
    // reach the same rows, so no peak goes missing and none is invented.
    QFETCH(QString, scene);
    QFETCH(double, dpr);
    PlotModel m;
    ChannelPoints &c = m.Channel(0);
    QRandomGenerator rng(7);
    int n = 0;
    if (scene == "sine") {
        n = 40;
        for (int i = 0; i < n; ++i)
            c.Append(i, 2 * std::sin(i * 0.6));
    } else {
        n = 20'000;
        double y = 0;
        for (int i = 0; i < n; ++i) {
            y = scene == "walk" ? std::clamp(y + rng.generateDouble() * 0.04 - 0.02, -2.4, 2.4)
                                : (i % 1777 == 300 ? 2.2 : 0.0) + rng.generateDouble() * 0.1;
            c.Append(i, y);
        }
    }
    m.XAxis().SetMin(0);
    m.XAxis().SetSpan(n - 1);
    const QSize size(585, 471);
    QImage img(size * dpr, QImage::Format_RGB32);
    img.setDevicePixelRatio(dpr);
    {
        QPainter p(&img);
        PlotRenderer().Render(p, QRect(QPoint(0, 0), size), m);
    }
    const QRect d = PlotRenderer().Layout(QRect(QPoint(0, 0), size), m, &img).data;
    const ScaleMap map(m.XAxis(), m.YAxis(), d);
    QPolygonF line;
    if (scene == "sine") {
        std::vector<double> xs, ys;
        for (int i = 0; i < n; ++i) {
            xs.push_back(i);
            ys.push_back(c.Point(i).y);
        }
        NaturalSpline spline;
        spline.Solve(xs.data(), ys.data(), n);
        for (double px = d.left() + 0.5 / dpr; px < d.left() + d.width(); px += 1 / dpr) {
            const double x = std::clamp(map.PixelToX(px), 0.0, n - 1.0);
            line << map.ToPixel(x, spline.Value(x));
        }
    } else {
        for (int i = 0; i < n; ++i)
            line << map.ToPixel(i, c.Point(i).y);
    }
    QImage ref(img.size(), QImage::Format_RGB32);
    ref.setDevicePixelRatio(dpr);
    ref.fill(Qt::black);
    {
        QPainter p(&ref);
        p.setClipRect(d);
        QPen pen(Qt::red, 2);
        pen.setJoinStyle(Qt::RoundJoin);
        pen.setCapStyle(Qt::FlatCap);
        p.setPen(pen);
        p.drawPolyline(line);
    }
    // Inside the data area, away from its two end columns on either side.
    const int k = int(dpr);
    const QRect area(QPoint(d.left() * k + 2 * k, d.top() * k), QPoint((d.right() + 1) * k - 1 - 2 * k, (d.bottom() + 1) * k - 1));
    const auto got = colourRows(img, area, QColor(Qt::red).rgb());
    const auto want = colourRows(ref, area, QColor(Qt::red).rgb());
    // Each column's rows lie within those of the other drawing's column or
    // its neighbours (a point on a column's edge may fall either side), give
    // or take a pixel of the pen.
    auto within = [&](const auto &a, const auto &b, std::size_t i) {
        if (a[i].first < 0)
            return 0;
        int top = INT_MAX, bottom = -1;
        for (std::size_t j = i ? i - 1 : 0; j <= std::min(i + 1, b.size() - 1); ++j)
            if (b[j].first >= 0) {
                top = std::min(top, b[j].first);
                bottom = std::max(bottom, b[j].second);
            }
        if (bottom < 0)
            return INT_MAX;
        return std::max({0, top - a[i].first, a[i].second - bottom});
    };
    int worst = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        const int diff = std::max(within(got, want, i), within(want, got, i));
        if (diff > k + 1 && qEnvironmentVariableIsSet("DUMP"))
            qDebug() << i + area.left() << got[i] << want[i];
        worst = std::max(worst, diff);
    }
    QVERIFY2(worst <= k + 1, qPrintable(QString("rows differ by %1").arg(worst)));
}

namespace {

// A paint engine that counts what reaches it: calls and the points they carry.
class CountingEngine : public QPaintEngine {
public:
    CountingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    qint64 calls = 0;
    qint64 points = 0;
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    Type type() const override { return QPaintEngine::User; }
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override { ++calls; }
    void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override { ++calls; }
    void drawPolygon(const QPointF *, int count, PolygonDrawMode) override { add(count); }
    void drawPolygon(const QPoint *, int count, PolygonDrawMode) override { add(count); }
    void drawLines(const QLineF *, int count) override { add(2 * count); }
    void drawLines(const QLine *, int count) override { add(2 * count); }
    void drawRects(const QRectF *, int count) override { add(4 * count); }
    void drawRects(const QRect *, int count) override { add(4 * count); }
    void drawPoints(const QPointF *, int count) override { add(count); }
    void drawPoints(const QPoint *, int count) override { add(count); }
    void drawEllipse(const QRectF &) override { add(4); }
    void drawPath(const QPainterPath &path) override { add(path.elementCount()); }
    void drawTextItem(const QPointF &, const QTextItem &) override { ++calls; }

private:
    void add(qint64 n)
    {
        ++calls;
        points += n;
    }
};

// A vector device of a given size and device pixel ratio that only counts.
class RecordingDevice : public QPaintDevice {
public:
    RecordingDevice(QSize size, double dpr) : m_size(size), m_dpr(dpr) {}
    QPaintEngine *paintEngine() const override { return &m_engine; }
    CountingEngine &Engine() const { return m_engine; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        case PdmWidthMM: return m_size.width() * 254 / 960;
        case PdmHeightMM: return m_size.height() * 254 / 960;
        case PdmNumColors: return 0x7fffffff;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return int(m_dpr);
        case PdmDevicePixelRatioScaled: return int(m_dpr * devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    QSize m_size;
    double m_dpr;
    mutable CountingEngine m_engine;
};

} // namespace

void TestPlotRender::vectorDevicesGetBoundedPrimitives_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<double>("dpr");
    for (double dpr : {1.0, 2.0}) {
        const QString at = QString(" at ratio %1").arg(dpr);
        QTest::newRow(qPrintable("a thousand points" + at)) << 1000 << dpr;
        QTest::newRow(qPrintable("a million points" + at)) << 1'000'000 << dpr;
    }
}

void TestPlotRender::vectorDevicesGetBoundedPrimitives()
{
    // Eight channels zoomed out: what reaches the paint engine grows with
    // the columns and the channels, never with the points.
    QFETCH(int, points);
    QFETCH(double, dpr);
    PlotModel m;
    for (int k = 0; k < 8; ++k)
        for (int i = 0; i < points; ++i)
            m.Channel(k).Append(i, float(2.2 * std::sin(i * (0.05 + 0.01 * k) + k)));
    m.XAxis().SetMin(0);
    m.XAxis().SetSpan(points - 1);
    const QSize size(585, 471);
    RecordingDevice device(size, dpr);
    {
        QPainter p(&device);
        PlotRenderer().Render(p, QRect(QPoint(0, 0), size), m);
    }
    const QRect d = PlotRenderer().Layout(QRect(QPoint(0, 0), size), m, &device).data;
    const qint64 columns = qint64(d.width()) * PlotRenderer::VectorColumnsPerPixel;
    // Four vertices a column for each channel, and the face's few hundred.
    const qint64 bound = 8 * (4 * columns + 4) + 1000;
    const CountingEngine &e = device.Engine();
    QVERIFY2(e.points <= bound, qPrintable(QString("%1 points for %2 columns").arg(e.points).arg(columns)));
    QVERIFY2(e.calls <= 8 * 4 + 300, qPrintable(QString("%1 calls").arg(e.calls)));
    // The traces take at least a column's worth each: they were drawn.
    QVERIFY(e.points >= 8 * columns);
}

void TestPlotRender::labelsStayReadableFarOut_data()
{
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("span");
    QTest::newRow("start") << 0.0 << 100.0;
    QTest::newRow("past 65535") << 70'000.0 << 100.0;
    QTest::newRow("millions") << 12'345'600.0 << 100.0;
    QTest::newRow("billions") << 4'294'967'200.0 << 100.0;
    QTest::newRow("billions, zoomed out") << 0.0 << 9e9;
    QTest::newRow("near 2^53") << 9e15 << 1000.0;
}

void TestPlotRender::labelsStayReadableFarOut()
{
    // Whole-number labels with all their digits, and no two that overlap.
    QFETCH(double, min);
    QFETCH(double, span);
    PlotModel m;
    m.XAxis().SetMin(min);
    m.XAxis().SetSpan(span);
    QImage img(585, 471, QImage::Format_RGB32);
    const PlotLayout l = PlotRenderer().Layout(img.rect(), m, &img);
    const ScaleMap map(m.XAxis(), m.YAxis(), l.data);
    const QFontMetrics fm(PlotRenderer::LabelFont(), &img);
    QVERIFY(l.xTicks.majors.size() >= 2);
    double lastRight = -1e9;
    for (double v : l.xTicks.majors) {
        const QString text = l.xTicks.Label(v);
        QVERIFY2(!text.contains(u'e') && !text.contains(u'.'), qPrintable(text));
        QCOMPARE(text.toDouble(), v);
        const double w = fm.horizontalAdvance(text), px = map.XToPixel(v);
        QVERIFY2(px - w / 2 > lastRight + 2, qPrintable(text + " overlaps the label before"));
        lastRight = px + w / 2;
    }
}

void TestPlotRender::cursorShowsWholeX_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("span");
    QTest::addColumn<QString>("text");
    QTest::newRow("past 65535") << 69'999.0 << 100.0 << "69999";
    QTest::newRow("billions") << 4'294'967'296.0 << 100.0 << "4294967296";
    QTest::newRow("between samples, far out") << 4e9 + 0.25 << 10.0 << "4000000000.25";
    QTest::newRow("a thousandth of the view") << 12.3456 << 100.0 << "12.3";
    QTest::newRow("zoomed in") << 0.123456 << 1.0 << "0.123";
    QTest::newRow("nearly zero") << -0.0001 << 100.0 << "0";
}

void TestPlotRender::cursorShowsWholeX()
{
    QFETCH(double, x);
    QFETCH(double, span);
    QFETCH(QString, text);
    QCOMPARE(CursorReadout::XText(x, span), text);
}

QTEST_MAIN(TestPlotRender)
#include "tst_plotrender.moc"
