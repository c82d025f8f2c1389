#include "CubicSpline.h"
#include "PlotModel.h"
#include "PlotRenderer.h"

#include <QImage>
#include <QPainter>
#include <QTest>
#include <cmath>
#include <functional>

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
    void splineThroughItsPoints_data();
    void splineThroughItsPoints();
    void face();
    void runsAndNulls();
    void densePeakIsKept_data();
    void densePeakIsKept();
    void wrappedCounterDrawsEveryPass();
    void reusedRendererFollowsChanges();
    void reusedRendererFollowsFoldedHistory();
    void frameOverTheLastDrawsWhatChanged();
};

void TestPlotRender::splineThroughItsPoints_data()
{
    QTest::addColumn<QList<double>>("xs");
    QTest::addColumn<QList<double>>("ys");
    QTest::newRow("two points make a line") << QList<double>{0, 4} << QList<double>{1, 3};
    QTest::newRow("uniform") << QList<double>{0, 1, 2, 3, 4, 5} << QList<double>{0, 2, -1, 3, 3, 0};
    QTest::newRow("uneven steps") << QList<double>{-3, -2.5, 0, 0.1, 7, 100} << QList<double>{5, -5, 2, 2.2, -1, 40};
    QTest::newRow("restored then live") << QList<double>{10, 11, 12, 500, 501} << QList<double>{1, 1.5, 1, -2, -2.1};
}

void TestPlotRender::splineThroughItsPoints()
{
    QFETCH(QList<double>, xs);
    QFETCH(QList<double>, ys);
    const qsizetype n = xs.size();
    const CubicSpline s(xs.constData(), ys.constData(), n);
    for (qsizetype i = 0; i < n; ++i)
        QCOMPARE(s.Value(xs[i]), ys[i]);
    if (n == 2)
        QCOMPARE(s.Value((xs[0] + xs[1]) / 2), (ys[0] + ys[1]) / 2);
    // C1: the slope on both sides of an inner point is the same.
    for (qsizetype i = 1; i + 1 < n; ++i) {
        const double h = 1e-6 * std::min(xs[i] - xs[i - 1], xs[i + 1] - xs[i]);
        const double left = (s.Value(i - 1, xs[i]) - s.Value(i - 1, xs[i] - h)) / h;
        const double right = (s.Value(i, xs[i] + h) - s.Value(i, xs[i])) / h;
        QVERIFY2(std::abs(left - right) < 1e-3 * std::max(1.0, std::abs(left)),
                 qPrintable(QString("%1 vs %2 at %3").arg(left).arg(right).arg(i)));
    }
    // A window with one point of margin is the same curve as the whole run.
    if (n >= 5) {
        const CubicSpline w(xs.constData() + 1, ys.constData() + 1, 4);
        for (double t = 0; t <= 1; t += 0.125) {
            const double v = xs[2] + t * (xs[3] - xs[2]);
            QCOMPARE(w.Value(1, v), s.Value(2, v));
        }
    }
}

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
        QVERIFY2(countColor(img, legend, m.Channel(k).Color()) >= 20, qPrintable(QString::number(k)));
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

void TestPlotRender::wrappedCounterDrawsEveryPass()
{
    // Two passes of the sample counter at different levels, then part of a
    // third: every pass shows in the live window.
    PlotModel m;
    for (int i = 0; i < 65536 * 2 + 500; ++i)
        m.Feed(0, quint16(i), i < 65536 ? 1.0f : i < 131072 ? -1.0f : 0.0f, true);
    QCOMPARE(m.XAxis().Min(), 399.0);
    const QImage img = render(m);
    const QRect d = dataRect(m, img);
    const PlotAxis &y = m.YAxis();
    for (double v : {1.0, -1.0, 0.0}) {
        const int py = d.bottom() + 1 - int((v - y.Min()) * d.height() / y.Span());
        QVERIFY2(countColor(img, QRect(d.left() + 10, py - 2, d.width() - 20, 5), Qt::red) > d.width(),
                 qPrintable(QString::number(v)));
    }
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
        m.Channel(0).SetColor(s.color);
        QImage img(s.size, QImage::Format_RGB32);
        {
            QPainter p(&img);
            kept.Render(p, img.rect(), m);
        }
        QCOMPARE(img, render(m, s.size));
    }
}

void TestPlotRender::frameOverTheLastDrawsWhatChanged()
{
    // Frames drawn over the last one on a kept bitmap equal frames drawn
    // afresh, while data scroll in, the Y scale moves, a title, a colour, a
    // null point and the size change. A mark left in the top margin tells
    // whether the face around the data area was drawn again.
    PlotModel m;
    PlotRenderer kept;
    QImage img(585, 471, QImage::Format_RGB32);
    img.fill(Qt::gray);
    quint16 x = 65500; // the counter wraps on the way
    auto feed = [&](int n, double gain) {
        for (int i = 0; i < n; ++i, ++x)
            for (int k = 0; k < 8; ++k)
                m.Feed(k, x, float(std::sin(x * 0.07 + k) * (k + 1) * gain), true);
    };
    enum Outside { Kept, Drawn };
    struct Step {
        const char *what;
        std::function<void()> change;
        Outside outside;
    };
    const Step steps[] = {
        {"first frame", [&] { feed(150, 1); }, Drawn},
        {"scrolls", [&] { feed(7, 1); }, Kept},
        {"scrolls over the wrap", [&] { feed(40, 1); }, Kept},
        {"null point", [&] { m.Channel(3).MarkLastNull(); feed(3, 1); }, Kept},
        {"Y grows", [&] { feed(5, 3); }, Drawn},
        {"scrolls again", [&] { feed(6, 3); }, Kept},
        // Two more passes of the counter: the earlier passes' edges are drawn
        // under the live window, and kept while the view holds.
        {"earlier passes folded in", [&] { feed(65536 * 2, 3); }, Drawn},
        {"scrolls over the folded passes", [&] { feed(4, 3); }, Kept},
        {"the same frame again", [] {}, Kept},
        {"and again: the kept edges are written", [] {}, Kept},
        {"scrolls on from the kept edges", [&] { feed(3, 3); }, Kept},
        // Whole x values wider apart than a few pixels: the edges are
        // walked another way.
        {"zoomed in on the folded passes", [&] { m.PauseAll(); m.XAxis().SetSpan(40); }, Kept},
        {"moved along them", [&] { m.XAxis().SetMin(m.XAxis().Min() + 1.5); }, Kept},
        {"live over them again", [&] { m.ResumeAll(); feed(2, 3); }, Kept},
        {"zoomed out", [&] { m.PauseAll(); m.XAxis().SetMin(0); m.XAxis().SetSpan(65535); }, Kept},
        {"zoomed out again", [] {}, Kept},
        {"live again", [&] { m.ResumeAll(); feed(3, 3); }, Kept},
        {"title", [&] { m.Channel(0).SetTitle("A much longer title"); feed(1, 3); }, Drawn},
        {"colour", [&] { m.Channel(7).SetColor(Qt::cyan); }, Drawn},
        {"paused and moved", [&] { m.PauseAll(); m.XAxis().SetMin(m.XAxis().Min() - 2.5); }, Kept},
        {"Y moved a little", [&] { m.YAxis().SetMin(m.YAxis().Min() - m.YAxis().Span() / 100); }, Drawn},
        // Labels so wide that they reach past the x scale's band: every
        // frame is drawn whole.
        {"wide x labels", [&] { m.XAxis().SetMin(1e13 - 0.5); m.YAxis().SetMin(0); m.YAxis().SetSpan(5); }, Drawn},
        {"wide x labels move", [&] { m.XAxis().SetMin(1e13 - 0.7); }, Drawn},
        {"back to the data", [&] { m.XAxis().SetMin(x - 100); }, Drawn},
        {"resized", [&] { img = QImage(700, 300, QImage::Format_RGB32); img.fill(Qt::gray); }, Drawn},
        {"same again", [] {}, Kept},
    };
    const QPoint mark(3, 3);
    for (const Step &s : steps) {
        s.change();
        img.setPixel(mark, 0xff123456);
        {
            QPainter p(&img);
            kept.Render(p, img.rect(), m, true);
        }
        const QImage fresh = render(m, img.size());
        QVERIFY2((img.pixel(mark) == 0xff123456) == (s.outside == Kept), s.what);
        img.setPixel(mark, fresh.pixel(mark));
        QVERIFY2(img == fresh, s.what);
    }
}

void TestPlotRender::reusedRendererFollowsFoldedHistory()
{
    // The edges of the earlier passes are kept from frame to frame while
    // their view holds: each frame must still be what a new renderer draws,
    // after any change that moves or recolours them.
    PlotModel m;
    auto feed = [&m](qint64 from, qint64 n, double level) {
        for (qint64 i = from; i < from + n; ++i)
            for (int k = 0; k < 8; ++k)
                m.Feed(k, quint16(i), float(level + std::sin(double(i) * (0.05 + 0.01 * k) + k)), true);
    };
    feed(0, 65536 * 2 + 700, 0);
    PlotRenderer kept;
    auto same = [&](const char *step, QPoint shift = QPoint()) {
        QImage img(QSize(585, 471) + QSize(shift.x(), shift.y()), QImage::Format_RGB32);
        QImage fresh = img;
        img.fill(Qt::gray);
        fresh.fill(Qt::gray);
        for (auto [image, renderer] : {std::pair{&img, &kept}, std::pair{&fresh, (PlotRenderer *)nullptr}}) {
            PlotRenderer once;
            QPainter p(image);
            p.translate(shift);
            (renderer ? *renderer : once).Render(p, QRect(0, 0, 585, 471), m);
        }
        QVERIFY2(img == fresh, step);
    };
    const double xMin = m.XAxis().Min();
    same("first frame");
    same("the same frame again");
    m.Channel(0).SetColor(Qt::white);
    same("a colour changed");
    same("painted shifted", QPoint(9, 4));
    feed(65536 * 2 + 700, 65536, 0.7); // a new pass folded in under the same view
    m.XAxis().SetMin(xMin);
    same("a new pass");
    same("a new pass, again");
    same("a new pass, a third time");
    m.YAxis().SetMin(m.YAxis().Min() + 0.3);
    same("y moved");
    m.XAxis().SetMin(xMin + 1);
    same("x moved");
    m.RemoveChannel(2);
    same("a channel removed");

    // Zoomed out, the earlier passes' column spans are kept the same way.
    auto zoomOut = [&m] {
        m.XAxis().SetMin(0);
        m.XAxis().SetSpan(65535);
    };
    zoomOut();
    same("zoomed out");
    same("zoomed out again");
    feed(65536 * 3 + 700, 65536, -0.7);
    zoomOut();
    same("zoomed out, a new pass");
    m.YAxis().SetMin(m.YAxis().Min() - 0.2);
    same("zoomed out, y moved");
    m.Channel(0).Clear();
    for (int i = 0; i < 65536 + 300; ++i)
        m.Channel(0).Append(i % 65536, std::cos(i * 0.001));
    zoomOut();
    same("zoomed out, a channel cleared and filled again");
    same("zoomed out, the same again");
}

QTEST_MAIN(TestPlotRender)
#include "tst_plotrender.moc"
