#include "TraceRuns.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();

// floor(v) for v well inside the int range, without the library call that
// baseline x86-64 (no rounding instruction) makes of std::floor.
inline int floorInt(double v)
{
    const int i = int(v);
    return i - int(double(i) > v);
}

} // namespace

void TraceRuns::Reset(int columns, int rows)
{
    m_columns = std::max(0, columns);
    m_rows = std::max(0, rows);
    if (m_runs.size() < std::size_t(m_columns))
        m_runs.resize(std::size_t(m_columns));
    for (int c = 0; c < m_columns; ++c)
        m_runs[std::size_t(c)].clear();
}

inline void TraceRuns::put(qint64 column, double lo, double hi, double half, std::uint8_t colour)
{
    // Rows whose centre r + 0.5 lies in [lo - half, hi + half): from
    // ceil(lo - half - 0.5) to ceil(hi + half - 0.5) - 1, kept to the rows.
    const double rows = double(m_rows);
    const double from = std::clamp(lo - half - 0.5, -1.0, rows), to = std::clamp(hi + half - 0.5, -1.0, rows);
    const int t = std::max(0, -floorInt(-from)), b = std::min(m_rows - 1, -floorInt(-to) - 1);
    if (t > b)
        return;
    // A run that touches the column's newest one in the same colour extends
    // it, so a trace leaves about one run per column.
    std::vector<Run> &runs = m_runs[std::size_t(column)];
    if (!runs.empty()) {
        Run &r = runs.back();
        if (r.colour == colour && t <= r.bottom + 1 && b >= r.top - 1) {
            r.top = std::min(r.top, t);
            r.bottom = std::max(r.bottom, b);
            return;
        }
    }
    runs.push_back(Run{t, b, colour});
}

void TraceRuns::Add(const TraceLines &lines, double penWidth, std::uint8_t colour)
{
    // The pen reaches half its width either side of a column's centre, over
    // the strips of x, one column wide and centred on whole x, numbered k:
    // strip k holds x in [k - 0.5, k + 0.5]. Column c takes strips
    // c + reachLo .. c + reachHi (for a pen of 2: c and c + 1).
    const double half = penWidth / 2;
    const int reachLo = floorInt(0.5 - half) + 1, reachHi = floorInt(0.5 + half);
    // Strips that no column reads are not kept; m_lo and m_hi hold strip
    // k at k - firstStrip.
    const int firstStrip = reachLo, lastStrip = m_columns - 1 + reachHi;
    if (int(m_lo.size()) < lastStrip - firstStrip + 1) {
        m_lo.resize(std::size_t(lastStrip - firstStrip + 1), Inf);
        m_hi.resize(std::size_t(lastStrip - firstStrip + 1), -Inf);
    }
    double *const lo = m_lo.data() - firstStrip, *const hi = m_hi.data() - firstStrip;
    // A segment's strips: a start on the edge of two strips is in the right
    // one, an end there in the left one, so a segment between the middles of
    // two columns (a spline sample to the next) lies in one strip.
    auto clampX = [&](double x) { return std::clamp(x + 0.5, firstStrip - 1.0, lastStrip + 1.0); };
    auto startStrip = [&](double x) { return floorInt(clampX(x)); };
    auto endStrip = [&](double x) { return -floorInt(-clampX(x)) - 1; };
    auto add = [&](int k, double y0, double y1) {
        if (k < firstStrip || k > lastStrip)
            return;
        lo[k] = std::min(lo[k], std::min(y0, y1));
        hi[k] = std::max(hi[k], std::max(y0, y1));
    };
    const QPointF *p = lines.points.data();
    for (qsizetype line = 0; line < lines.Count(); ++line) {
        // A line's x only increases, so what it covers in one strip, and so
        // in one column, is one stretch of rows: gathered per strip first,
        // then kept as one run per column.
        int used0 = lastStrip + 1, used1 = firstStrip - 1;
        for (qsizetype i = lines.Start(line) + 1; i < lines.Start(line + 1); ++i) {
            QPointF a = p[i - 1], b = p[i];
            // A value that is not a number leaves a gap, not a line to nowhere.
            if (!std::isfinite(a.x() + a.y() + b.x() + b.y()))
                continue;
            if (a.x() > b.x())
                std::swap(a, b);
            const int k0 = startStrip(a.x()), k1 = std::max(k0, endStrip(b.x()));
            used0 = std::min(used0, std::max(k0, firstStrip));
            used1 = std::max(used1, std::min(k1, lastStrip));
            if (k0 == k1) {
                add(k0, a.y(), b.y());
                continue;
            }
            // Cut where the segment crosses from one strip into the next.
            const double slope = (b.y() - a.y()) / (b.x() - a.x());
            double y = a.y();
            for (int k = k0; k < k1; ++k) {
                const double next = a.y() + (double(k) + 0.5 - a.x()) * slope;
                add(k, y, next);
                y = next;
            }
            add(k1, y, b.y());
        }
        const int c0 = std::max(0, used0 - reachHi), c1 = std::min(m_columns - 1, used1 - reachLo);
        for (int c = c0; c <= c1; ++c) {
            double l = Inf, h = -Inf;
            for (int k = c + reachLo; k <= c + reachHi; ++k) {
                l = std::min(l, lo[k]);
                h = std::max(h, hi[k]);
            }
            if (l <= h)
                put(c, l, h, half, colour);
        }
        for (int k = used0; k <= used1; ++k) {
            lo[k] = Inf;
            hi[k] = -Inf;
        }
    }
}
