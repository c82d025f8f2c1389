#include "TraceRuns.h"

#include <algorithm>
#include <cmath>

void TraceRuns::Reset(int columns, int rows)
{
    m_columns = std::max(0, columns);
    m_rows = std::max(0, rows);
    if (m_runs.size() < std::size_t(m_columns))
        m_runs.resize(std::size_t(m_columns));
    for (int c = 0; c < m_columns; ++c)
        m_runs[std::size_t(c)].clear();
}

void TraceRuns::put(qint64 column, double lo, double hi, double half, std::uint8_t colour)
{
    // Rows whose centre r + 0.5 lies in [lo - half, hi + half).
    const double top = std::ceil(lo - half - 0.5), bottom = std::ceil(hi + half - 0.5) - 1;
    if (!(top <= bottom) || bottom < 0 || top > m_rows - 1)
        return;
    const int t = int(std::max(top, 0.0)), b = int(std::min(bottom, double(m_rows - 1)));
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

void TraceRuns::Add(const TraceLines &lines, double xScale, double penWidth, std::uint8_t colour)
{
    const double half = penWidth / 2;
    for (qsizetype line = 0; line < lines.Count(); ++line) {
        const QPointF *p = lines.points.data();
        for (qsizetype i = lines.Start(line) + 1; i < lines.Start(line + 1); ++i) {
            QPointF a(p[i - 1].x() * xScale, p[i - 1].y()), b(p[i].x() * xScale, p[i].y());
            // A value that is not a number leaves a gap, not a line to nowhere.
            if (!std::isfinite(a.y()) || !std::isfinite(b.y()) || !std::isfinite(a.x()) || !std::isfinite(b.x()))
                continue;
            if (a.x() > b.x())
                std::swap(a, b);
            // Columns whose centre lies within half a pen of the segment; a
            // centre exactly half a pen to the left is out, to the right in.
            const qint64 c0 = std::max<qint64>(0, qint64(std::floor(std::max(a.x() - half - 0.5, -2.0))) + 1);
            const qint64 c1 = std::min<qint64>(m_columns - 1, qint64(std::floor(std::min(b.x() + half - 0.5, 1e9))));
            const double dx = b.x() - a.x(), slope = dx > 0 ? (b.y() - a.y()) / dx : 0;
            for (qint64 c = c0; c <= c1; ++c) {
                // The segment's heights across the pen's reach of this column.
                const double u0 = std::max(a.x(), double(c) + 0.5 - half);
                const double u1 = std::min(b.x(), double(c) + 0.5 + half);
                double y0 = a.y(), y1 = b.y();
                if (dx > 0) {
                    y0 = a.y() + (u0 - a.x()) * slope;
                    y1 = a.y() + (u1 - a.x()) * slope;
                }
                put(c, std::min(y0, y1), std::max(y0, y1), half, colour);
            }
        }
    }
}
