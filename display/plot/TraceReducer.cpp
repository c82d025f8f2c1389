#include "TraceReducer.h"

#include "NaturalSpline.h"
#include "PointStore.h"
#include "ViewSeconds.h"

#include <algorithm>
#include <cmath>

namespace {

// Pixel coordinates far outside the picture are pulled in so that QPainter's
// fixed-point maths stays exact; lines to them keep their visible slope.
constexpr double FarPixel = 1e6;

double clampPixel(double v) { return std::clamp(v, -FarPixel, FarPixel); }

// floor(v) as a 64-bit integer, v first kept where one holds it.
qint64 floorWhole(double v)
{
    return qint64(std::floor(std::clamp(v, -1e15, 1e15)));
}

// A column's span, entered at the end nearer to where the line comes from.
void addSpan(TraceLines &out, double px, double lo, double hi)
{
    double from = clampPixel(lo), to = clampPixel(hi);
    std::vector<QPointF> &p = out.points;
    if (qsizetype(p.size()) > out.starts.back() && std::abs(p.back().y() - to) < std::abs(p.back().y() - from))
        std::swap(from, to);
    p.emplace_back(px, from);
    if (from != to)
        p.emplace_back(px, to);
}

// A column of several points: its first point, its minimum-to-maximum span
// entered at the end nearer to the first, and its last point, all at the
// column's middle. The line into the next column starts at the last point,
// as the points themselves run on.
void addColumn(TraceLines &out, double px, double first, double lo, double hi, double last)
{
    std::vector<QPointF> &p = out.points;
    auto add = [&](double y) {
        y = clampPixel(y);
        if (qsizetype(p.size()) == out.starts.back() || p.back() != QPointF(px, y))
            p.emplace_back(px, y);
    };
    add(first);
    if (std::abs(first - lo) <= std::abs(first - hi)) {
        add(lo);
        add(hi);
    } else {
        add(hi);
        add(lo);
    }
    add(last);
}

// The map's x is the points' x: a packet axis.
struct PlainAxis {
    static constexpr bool Timed = false;
    static constexpr double longestStep = 0;
    bool Gap(double, double) const { return false; }
    double Of(double x) const { return x; }
    double XAt(double v) const { return v; }
    void Prepare(const ScaleMap &, qint64) const {}
    double ColumnX(const ScaleMap &columns, qint64 c) const { return columns.PixelToX(double(c)); }
};

// The map's x is seconds: a point sits at the time of its x, and the
// columns' edges are looked up in the frame's table.
struct TimedAxis {
    static constexpr bool Timed = true;
    const ViewSeconds &seconds;
    double longestStep; // seconds an x may take before the line breaks
    mutable const std::vector<double> *edges = nullptr;
    // Whether the time from x0 to x1 is a stretch the plot switch was off
    // for: far longer than those x take at the packet rate.
    bool Gap(double x0, double x1) const { return Of(x1) - Of(x0) > longestStep * (x1 - x0); }
    // A point whose x has no time (restored from an earlier run's store
    // file, beyond this run's x) goes on from the last timed one at the
    // packet rate.
    double Of(double x) const { return seconds.SecondsOrRate(x); }
    double XAt(double v) const { return seconds.XAt(v); }
    void Prepare(const ScaleMap &columns, qint64 w) const { edges = &seconds.ColumnEdges(columns, w); }
    double ColumnX(const ScaleMap &, qint64 c) const { return (*edges)[std::size_t(c)]; }
};

} // namespace

void TraceReducer::Reduce(const PointStore &s, const ScaleMap &map, TraceLines &out, int split,
                          const ViewSeconds *seconds)
{
    if (seconds) {
        // Four packet times at the packet rate before a step is a gap.
        const double rate = seconds->Rate();
        reduce(s, map, out, split, TimedAxis{*seconds, rate > 0 ? 4 / rate : qInf()});
    }
    else
        reduce(s, map, out, split, PlainAxis{});
}

template <class Axis>
void TraceReducer::reduce(const PointStore &s, const ScaleMap &map, TraceLines &out, int split, const Axis &axis)
{
    out.Clear();
    // The view's ends as the points' x.
    const double xMin = axis.XAt(map.XMin()), xMax = axis.XAt(map.XMax());
    if (!(xMin <= xMax))
        return;
    const double left = map.Data().left(), right = map.Data().right();
    for (const PointPiece &piece : s.Pieces()) {
        if (piece.last <= piece.first)
            continue;
        if (s.X(piece.last) < xMin || s.X(piece.first) > xMax)
            continue;
        // The visible points plus the one on either side, so lines reach the edges.
        const qsizetype a = std::max(piece.first, s.LowerBound(piece.first, piece.last, xMin) - 1);
        const qsizetype b = std::min(piece.last, s.LowerBound(piece.first, piece.last, xMax));
        if (b <= a)
            continue;
        const double columns =
            std::min(map.XToPixel(axis.Of(s.X(b))), right) - std::max(map.XToPixel(axis.Of(s.X(a))), left);
        out.Begin();
        if (double(b - a) <= columns)
            sparse(s, map, piece.first, piece.last, a, b, out, axis);
        else
            dense(s, map, std::max(1, split), piece.last, a, b, out, axis);
        out.End();
    }
}

template <class Axis>
void TraceReducer::sparse(const PointStore &s, const ScaleMap &view, qsizetype first, qsizetype last,
                          qsizetype a, qsizetype b, TraceLines &out, const Axis &axis)
{
    // A copy of its own, which the loops below keep in registers.
    const ScaleMap map = view;
    // The run's spline where [a, b] lies, from the points around it.
    m_spline.SolveStretch(s, first, last, a, b);
    const NaturalSpline &spline = m_spline;
    const qsizetype lo = spline.Offset();
    const QRectF &d = map.Data();
    const double left = d.left() - 1, right = d.right() + 1;

    std::vector<QPointF> &poly = out.points;
    std::size_t begin = poly.size();
    for (qsizetype seg = a - lo; seg < b - lo; ++seg) {
        const double x0 = spline.X(seg), x1 = spline.X(seg + 1);
        const double t0 = axis.Of(x0), t1 = axis.Of(x1);
        const double raw0 = map.XToPixel(t0), raw1 = map.XToPixel(t1);
        if constexpr (Axis::Timed)
            if (!std::isfinite(raw0) || !std::isfinite(raw1) || raw1 <= raw0)
                continue; // an x without a time
        const double p0 = clampPixel(raw0), p1 = clampPixel(raw1);
        if (p1 < left || p0 > right)
            continue;
        if constexpr (Axis::Timed)
            if (t1 - t0 > axis.longestStep * (x1 - x0)) {
                // Time without points: the line ends and starts again after it.
                out.End();
                out.Begin();
                begin = poly.size();
                continue;
            }
        if (poly.size() == begin)
            poly.emplace_back(p0, clampPixel(map.YToPixel(spline.Y(seg))));
        // The segment's cubic in powers of t = (x - x0) / h, sampled at the
        // middle of every pixel column between its ends.
        const double h = x1 - x0;
        const std::array<double, 4> c = spline.Cubic(seg);
        // The cubic goes to pixel rows once: its start through the map, its
        // other coefficients scaled by the rows per unit (rows grow downwards).
        const double ky = -map.YFactor();
        const double r0 = map.YToPixel(c[0]), r1 = c[1] * ky, r2 = c[2] * ky, r3 = c[3] * ky;
        const double q0 = std::max(std::floor(p0 - 0.5) + 1.5, std::floor(left) + 0.5);
        // On a time axis x runs in proportion to the time between two points.
        double dt, t;
        if constexpr (Axis::Timed) {
            dt = 1 / (raw1 - raw0);
            t = (q0 - raw0) * dt;
        } else {
            dt = 1 / (map.XFactor() * h);
            t = (map.PixelToX(q0) - x0) / h;
        }
        for (double q = q0; q < p1 && q <= right; ++q, t += dt)
            poly.emplace_back(q, clampPixel(r0 + t * (r1 + t * (r2 + t * r3))));
        if (p1 <= right)
            poly.emplace_back(p1, clampPixel(map.YToPixel(spline.Y(seg + 1))));
    }
}

template <class Axis>
void TraceReducer::dense(const PointStore &s, const ScaleMap &view, int split, qsizetype last, qsizetype a,
                         qsizetype b, TraceLines &out, const Axis &axis)
{
    const ScaleMap map = view;
    const QRectF &d = map.Data();
    // Columns of whole blocks are not split: half a column of a span that
    // tall changes next to nothing, and the index is read half as often.
    if (double(b - a) >= 2.0 * PointStore::Block1 * d.width() * split)
        split = 1;
    const qint64 w = qint64(d.width()) * split;
    const double width = 1.0 / split; // of a column, in pixels
    const double xa = s.X(a), xb = s.X(b);
    // The same x range over the columns, column c from c to c + 1.
    const ScaleMap columns(map.XMin(), map.XSpan(), map.YMin(), map.YSpan(), QRectF(0, 0, double(w), 1));
    axis.Prepare(columns, w);
    auto columnX = [&](qint64 c) { return axis.ColumnX(columns, c); };
    const double ta = axis.Of(xa), tb = axis.Of(xb);
    if constexpr (Axis::Timed)
        if (!std::isfinite(ta) || !std::isfinite(tb))
            return; // an end without a time
    const qint64 c0 = std::max<qint64>(0, floorWhole(columns.XToPixel(ta)));
    const qint64 c1 = std::min<qint64>(w - 1, floorWhole(columns.XToPixel(tb)));

    qsizetype i = a;
    if (xa < columnX(c0)) {
        const PlotPoint p = s.Point(a);
        out.points.emplace_back(clampPixel(map.XToPixel(axis.Of(p.x))), clampPixel(map.YToPixel(p.y)));
        i = a + 1;
    }
    // Where a column holds many blocks of the index, its edges move to the
    // nearest block edge: each point still counts in exactly one column, at
    // most half a column away, and the column is read from blocks alone.
    const double pointsPerColumn = double(b - a) / double(std::max<qint64>(1, c1 - c0 + 1));
    const qsizetype snap = pointsPerColumn >= PointStore::Block2 ? PointStore::Block2
        : pointsPerColumn >= PointStore::Block1                  ? PointStore::Block1
                                                                 : 0;
    bool afterEmpty = false;
    for (qint64 c = c0; c <= c1 && i <= b; ++c) {
        qsizetype e = std::min(b + 1, s.LowerBound(i, last, columnX(c + 1)));
        if (snap && e <= b)
            e = std::clamp(s.NearestBlockStart(e, snap), i, b + 1);
        // Only after an empty column can time have passed without points.
        if constexpr (Axis::Timed)
            if (e > i && afterEmpty && i > a && axis.Gap(s.X(i - 1), s.X(i))) {
                out.End();
                out.Begin();
            }
        afterEmpty = e == i;
        if (e > i) {
            const YRange r = s.Range(i, e);
            const double px = d.left() + (double(c) + 0.5) * width;
            // A column read from the block index alone gets its span only:
            // reading its end points would cost two cache misses a column.
            if (r.Empty())
                ;
            else if (snap)
                addSpan(out, px, map.YToPixel(r.hi), map.YToPixel(r.lo));
            else
                addColumn(out, px, map.YToPixel(s.Point(i).y), map.YToPixel(r.hi), map.YToPixel(r.lo),
                          map.YToPixel(s.Point(e - 1).y));
        }
        i = e;
    }
    if (i <= b) {
        const PlotPoint p = s.Point(b);
        out.points.emplace_back(clampPixel(map.XToPixel(axis.Of(p.x))), clampPixel(map.YToPixel(p.y)));
    }
}
