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
    m_lo.assign(std::size_t(m_columns), Inf);
    m_hi.assign(std::size_t(m_columns), -Inf);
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
    const double half = penWidth / 2;
    const double cols = double(m_columns);
    const QPointF *p = lines.points.data();
    for (qsizetype line = 0; line < lines.Count(); ++line) {
        // A line's x only increases, so what it covers in one column is one
        // stretch of rows: gathered per column first, then kept as one run.
        int used0 = m_columns, used1 = -1;
        for (qsizetype i = lines.Start(line) + 1; i < lines.Start(line + 1); ++i) {
            QPointF a = p[i - 1], b = p[i];
            // A value that is not a number leaves a gap, not a line to nowhere.
            if (!std::isfinite(a.y()) || !std::isfinite(b.y()) || !std::isfinite(a.x()) || !std::isfinite(b.x()))
                continue;
            if (a.x() > b.x())
                std::swap(a, b);
            // Columns whose centre lies within half a pen of the segment; a
            // centre exactly half a pen to the left is out, to the right in.
            const int c0 = std::max(0, floorInt(std::clamp(a.x() - half - 0.5, -2.0, cols)) + 1);
            const int c1 = std::min(m_columns - 1, floorInt(std::clamp(b.x() + half - 0.5, -2.0, cols)));
            if (c0 > c1)
                continue;
            used0 = std::min(used0, c0);
            used1 = std::max(used1, c1);
            const double dx = b.x() - a.x(), slope = dx > 0 ? (b.y() - a.y()) / dx : 0;
            for (int c = c0; c <= c1; ++c) {
                // The segment's heights across the pen's reach of this column.
                double y0 = a.y(), y1 = b.y();
                if (dx > 0) {
                    y0 = a.y() + (std::max(a.x(), double(c) + 0.5 - half) - a.x()) * slope;
                    y1 = a.y() + (std::min(b.x(), double(c) + 0.5 + half) - a.x()) * slope;
                }
                m_lo[std::size_t(c)] = std::min(m_lo[std::size_t(c)], std::min(y0, y1));
                m_hi[std::size_t(c)] = std::max(m_hi[std::size_t(c)], std::max(y0, y1));
            }
        }
        for (int c = used0; c <= used1; ++c) {
            double &lo = m_lo[std::size_t(c)], &hi = m_hi[std::size_t(c)];
            if (lo <= hi)
                put(c, lo, hi, half, colour);
            lo = Inf;
            hi = -Inf;
        }
    }
}
