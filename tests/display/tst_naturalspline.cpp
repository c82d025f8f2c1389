/*
 * Compares three users of the natural spline with one reference, the spline of a whole run solved
 * from the full system by WholeRun. The main test puts each run between two others in a
 * PointStore, solves only the stretch asked for, and checks the curve and the cursor's reading
 * along it. The other two take a long run through TraceReducer in pixels, and a run with an
 * infinite value, after which the points must form a spline of their own.
 */
#include "CursorReadout.h"
#include "NaturalSpline.h"
#include "PointStore.h"
#include "ScaleMap.h"
#include "TraceReducer.h"

#include <QTest>
#include <algorithm>
#include <cmath>
#include <vector>

Q_DECLARE_METATYPE(std::vector<double>)

namespace {

// The natural spline of the whole run, solved plainly: the full system of
// n equations (M = 0 at both ends) by Gaussian elimination with pivoting,
// and evaluated in the textbook form.
struct WholeRun {
    std::vector<double> x, y, m;

    // x must be strictly increasing, as the steps between neighbours are divisors, and Value needs
    // at least two points to have a segment.
    WholeRun(std::vector<double> xs, std::vector<double> ys) : x(std::move(xs)), y(std::move(ys))
    {
        const std::size_t n = x.size();
        std::vector<std::vector<double>> a(n, std::vector<double>(n + 1, 0.0));
        a[0][0] = 1;
        a[n - 1][n - 1] = 1;
        for (std::size_t i = 1; i + 1 < n; ++i) {
            const double h0 = x[i] - x[i - 1], h1 = x[i + 1] - x[i];
            a[i][i - 1] = h0;
            a[i][i] = 2 * (h0 + h1);
            a[i][i + 1] = h1;
            // For steps of 1 and y values 0, 0, 1 this is 6 * (1 - 0) = 6, and the row reads M0 +
            // 4 * M1 + M2 = 6.
            a[i][n] = 6 * ((y[i + 1] - y[i]) / h1 - (y[i] - y[i - 1]) / h0);
        }
        for (std::size_t c = 0; c < n; ++c) {
            std::size_t p = c;
            for (std::size_t r = c + 1; r < n; ++r)
                if (std::abs(a[r][c]) > std::abs(a[p][c]))
                    p = r;
            std::swap(a[c], a[p]);
            for (std::size_t r = c + 1; r < n; ++r) {
                const double f = a[r][c] / a[c][c];
                for (std::size_t k = c; k <= n; ++k)
                    a[r][k] -= f * a[c][k];
            }
        }
        m.assign(n, 0.0);
        // Goes from the last row up, since each row needs the m values to its right. The test
        // comes before the decrement, so the unsigned r stops after row 0 without wrapping inside
        // the body.
        for (std::size_t r = n; r-- > 0;) {
            double v = a[r][n];
            for (std::size_t k = r + 1; k < n; ++k)
                v -= a[r][k] * m[k];
            m[r] = v / a[r][r];
        }
    }

    double Value(double v) const
    {
        // upper_bound finds the first x beyond v, one past the segment's left point. The clamp
        // keeps the last x in the last segment: for x = -1, 0.5, 3 and v = 3 it turns 3 into 2, so
        // i = 1.
        const std::size_t i = std::clamp<std::size_t>(std::size_t(std::upper_bound(x.begin(), x.end(), v) - x.begin()),
                                                       1, x.size() - 1) - 1;
        const double h = x[i + 1] - x[i], b = (v - x[i]) / h, a = 1 - b;
        return a * y[i] + b * y[i + 1] + ((a * a * a - a) * m[i] + (b * b * b - b) * m[i + 1]) * h * h / 6;
    }

    double Span() const
    {
        const auto [lo, hi] = std::minmax_element(y.begin(), y.end());
        return std::max(*hi - *lo, 1e-300);
    }
};

} // namespace

class TestNaturalSpline : public QObject {
    Q_OBJECT

private slots:
    void stretchIsTheWholeRunsSpline_data();
    void stretchIsTheWholeRunsSpline();
    void reducerDrawsTheSpline();
    void infiniteValueCutsTheSpline();
};

void TestNaturalSpline::stretchIsTheWholeRunsSpline_data()
{
    QTest::addColumn<std::vector<double>>("xs");
    QTest::addColumn<std::vector<double>>("ys");
    QTest::addColumn<int>("a"); // the stretch asked for, indices into the run
    QTest::addColumn<int>("b");
    auto run = [](int n, auto f) {
        std::vector<double> xs, ys;
        for (int i = 0; i < n; ++i) {
            xs.push_back(1000 + i);
            ys.push_back(f(i));
        }
        return std::pair(xs, ys);
    };
    const auto step = run(60, [](int i) { return i < 30 ? 0.0 : 1.0; });
    QTest::newRow("step, at the step") << step.first << step.second << 25 << 35;
    QTest::newRow("step, whole run") << step.first << step.second << 0 << 59;
    const auto spike = run(80, [](int i) { return i == 40 ? 5.0 : 0.01 * (i % 3); });
    // The stretch stops one point short of the spike at 40, which still bends the curve inside it;
    // a solve of points 10 to 39 alone would miss that.
    QTest::newRow("spike, beside it") << spike.first << spike.second << 10 << 39;
    QTest::newRow("spike, around it") << spike.first << spike.second << 39 << 41;
    const auto sine = run(200, [](int i) { return 3e4 + 2e3 * std::sin(i * 0.3); });
    QTest::newRow("sine") << sine.first << sine.second << 90 << 120;
    QTest::newRow("two points: a line") << std::vector<double>{0, 4} << std::vector<double>{1, 3} << 0 << 1;
    QTest::newRow("three points") << std::vector<double>{-1, 0.5, 3} << std::vector<double>{2, -1, 4} << 0 << 2;
    // Long enough that both ends of a window in the middle are cut.
    const auto walk = run(400, [](int i) { return std::sin(i * 0.05) + ((i * 7919) % 13) / 13.0; });
    QTest::newRow("long run, middle") << walk.first << walk.second << 190 << 212;
    QTest::newRow("long run, one segment in the middle") << walk.first << walk.second << 200 << 201;
    QTest::newRow("long run, start") << walk.first << walk.second << 0 << 12;
    QTest::newRow("long run, end") << walk.first << walk.second << 385 << 399;
    std::vector<double> ux, uy;
    for (int i = 0; i < 150; ++i) {
        // The smallest step falls where both remainders wrap at once: i = 27 gives 27 + 0.6 + 0.3
        // = 27.9 and i = 28 gives 28.
        ux.push_back(i * 1.0 + (i % 4) * 0.2 + (i % 7) * 0.05); // uneven, increasing steps
        uy.push_back(std::cos(i * 0.2) + (i % 5 == 0 ? 1 : 0));
    }
    QTest::newRow("uneven steps, middle") << ux << uy << 70 << 80;
}

void TestNaturalSpline::stretchIsTheWholeRunsSpline()
{
    QFETCH(std::vector<double>, xs);
    QFETCH(std::vector<double>, ys);
    QFETCH(int, a);
    QFETCH(int, b);
    // The run between other runs, null points between them, so its ends are not the store's.
    PointStore s;
    s.Append(xs.front() - 11, -100);
    s.Append(xs.front() - 10, 100);
    s.Append(xs.front() - 9, 0);
    s.MarkLastNull();
    const qsizetype first = s.Count();
    for (std::size_t i = 0; i < xs.size(); ++i)
        s.Append(xs[i], ys[i]);
    const qsizetype last = s.Count() - 1;
    s.Append(xs.back() + 9, 0);
    s.MarkLastNull();
    s.Append(xs.back() + 10, -100);
    s.Append(xs.back() + 11, 100);
    // If the null points did not split the store into three pieces, the reference would describe
    // another curve than the one solved.
    QCOMPARE(s.Pieces().size(), std::size_t(3));
    QCOMPARE(s.Pieces()[1].first, first);
    QCOMPARE(s.Pieces()[1].last, last);

    const WholeRun whole(xs, ys);
    // Scaled by the run's height: 1e-9 for the step, about 4e-6 for the sine, whose values span
    // nearly 4,000.
    const double tolerance = 1e-9 * whole.Span();
    NaturalSpline spline;
    spline.SolveStretch(s, first, last, first + a, first + b);
    // The solve may take in points beside the stretch, but none outside the run, where the
    // neighbours' 100 and -100 would bend the curve.
    QVERIFY(spline.Offset() >= first && spline.Offset() + spline.Size() - 1 <= last);
    for (int i = a; i < b; ++i) {
        const qsizetype seg = first + i - spline.Offset();
        // 1/16 is exact in binary, so t lands on 1 itself and both ends of the segment are among
        // the 17 samples.
        for (double t = 0; t <= 1; t += 1.0 / 16) {
            const double v = xs[i] + t * (xs[i + 1] - xs[i]);
            const double want = whole.Value(v);
            QVERIFY2(std::abs(spline.Value(seg, v) - want) <= tolerance,
                     qPrintable(QString("drawn %1 vs %2 at x %3").arg(spline.Value(seg, v), 0, 'g', 17).arg(want, 0, 'g', 17).arg(v)));
            // The cursor's reading: the same spline, from the points around x alone.
            const std::optional<double> read = CursorReadout::ValueAt(s, v);
            QVERIFY(read);
            QVERIFY2(std::abs(*read - want) <= tolerance,
                     qPrintable(QString("read %1 vs %2 at x %3").arg(*read, 0, 'g', 17).arg(want, 0, 'g', 17).arg(v)));
        }
        QCOMPARE(spline.Value(seg, xs[i]), ys[i]); // through its points
    }
    // Two points leave both second derivatives at 0, hence a straight line: midway between (0, 1)
    // and (4, 3) it must give 2.
    if (xs.size() == 2)
        QCOMPARE(spline.Value(0, (xs[0] + xs[1]) / 2), (ys[0] + ys[1]) / 2);
    // Outside every run of two points there is nothing to read.
    QVERIFY(!CursorReadout::ValueAt(s, xs.front() - 0.5));
    QVERIFY(!CursorReadout::ValueAt(s, xs.back() + 20));
}

void TestNaturalSpline::reducerDrawsTheSpline()
{
    // A long run zoomed in on its middle: every column's sample is the whole
    // run's spline at that column's x, not a curve of the visible points.
    std::vector<double> xs, ys;
    PointStore s;
    for (int i = 0; i < 600; ++i) {
        xs.push_back(i);
        ys.push_back(i % 50 < 25 ? 1.0 : -1.0);
        s.Append(xs.back(), ys.back());
    }
    const WholeRun whole(xs, ys);
    // 41.7 units of x over 400 pixels make nearly ten columns a segment, so the curve between the
    // points matters. The jump at x = 300 is in view.
    const ScaleMap map(280.3, 41.7, -2, 4, QRectF(0, 0, 400, 300));
    TraceReducer reducer;
    TraceLines lines;
    reducer.Reduce(s, map, lines);
    QCOMPARE(lines.starts.size(), std::size_t(1));
    int checked = 0;
    for (const QPointF &p : lines.points) {
        if (p.x() < 0 || p.x() > 400)
            continue;
        const double want = map.YToPixel(whole.Value(map.PixelToX(p.x())));
        QVERIFY2(std::abs(p.y() - want) <= 1e-9 * whole.Span() * map.YFactor(), qPrintable(QString("%1 vs %2 at column %3").arg(p.y()).arg(want).arg(p.x())));
        ++checked;
    }
    // Keeps the loop from passing with few or no vertices in view: the area is 400 pixels wide, so
    // at least one a column is due.
    QVERIFY(checked >= 400);
}

void TestNaturalSpline::infiniteValueCutsTheSpline()
{
    // A store file may hold 1e999: that point is not drawn, and the curve on
    // either side is the spline of the finite points there, not made
    // infinite or NaN through the solve.
    PointStore s;
    std::vector<double> xs, ys;
    for (int i = 0; i < 50; ++i) {
        const double y = i == 20 ? qInf() : std::sin(i * 0.4);
        s.Append(i, y);
        if (i > 20) {
            xs.push_back(i);
            ys.push_back(y);
        }
    }
    // Points 21 to 49 alone, so the second derivative is 0 at 21 as at the start of any run.
    const WholeRun after(xs, ys);
    NaturalSpline spline;
    spline.SolveStretch(s, 0, 49, 5, 45);
    // Also reads segments outside the stretch 5 .. 45, so the solved window has to cover all 50
    // points.
    for (int i = 0; i < 49; ++i) {
        // These two segments have the infinite point as an end, so there is no curve to read.
        if (i == 19 || i == 20)
            continue;
        const double v = i + 0.5, got = spline.Value(i - spline.Offset(), v);
        QVERIFY2(std::isfinite(got), qPrintable(QString::number(v)));
        if (i > 20)
            QVERIFY(std::abs(got - after.Value(v)) <= 1e-9 * after.Span());
    }
}

QTEST_GUILESS_MAIN(TestNaturalSpline)
#include "tst_naturalspline.moc"
