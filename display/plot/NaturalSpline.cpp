#include "NaturalSpline.h"

#include "PointStore.h"

#include <algorithm>
#include <cmath>

void NaturalSpline::Solve(const double *x, const double *y, qsizetype n)
{
    m_offset = 0;
    m_x.assign(x, x + n);
    m_y.assign(y, y + n);
    solve();
}

void NaturalSpline::SolveStretch(const PointStore &s, qsizetype first, qsizetype last, qsizetype a, qsizetype b)
{
    const qsizetype lo = std::max(first, a - Margin), hi = std::min(last, b + Margin);
    m_offset = lo;
    m_x.resize(std::size_t(hi - lo + 1));
    m_y.resize(m_x.size());
    PointStore::Walker walk;
    walk.Seek(s, lo);
    for (std::size_t i = 0; i < m_x.size(); ++i)
        walk.Next(m_x[i], m_y[i]);
    solve();
}

void NaturalSpline::solve()
{
    const std::size_t n = m_x.size();
    m_m.assign(n, 0.0);
    m_w.resize(n);
    // A point beyond the double range is held but not drawn: it ends the
    // stretches on either side like an end of the run, so it cannot spread
    // to the whole window through the solve.
    std::size_t begin = 0;
    for (std::size_t i = 0; i <= n; ++i) {
        if (i < n && std::isfinite(m_y[i]))
            continue;
        if (i > begin + 2)
            solve(begin, i);
        begin = i + 1;
    }
}

void NaturalSpline::solve(std::size_t begin, std::size_t end)
{
    // h[i-1] M[i-1] + 2 (h[i-1] + h[i]) M[i] + h[i] M[i+1] = 6 (d[i] - d[i-1])
    // for the inner points, M = 0 at both ends: one forward sweep and one
    // back substitution (Thomas), m_w holding the sweep's upper factors.
    double hPrev = m_x[begin + 1] - m_x[begin], dPrev = (m_y[begin + 1] - m_y[begin]) / hPrev;
    double wPrev = 0, rPrev = 0; // the previous row after elimination: M[i-1] + wPrev M[i] = rPrev
    for (std::size_t i = begin + 1; i + 1 < end; ++i) {
        const double h = m_x[i + 1] - m_x[i], d = (m_y[i + 1] - m_y[i]) / h;
        const double inv = 1 / (2 * (hPrev + h) - hPrev * wPrev);
        wPrev = h * inv;
        rPrev = (6 * (d - dPrev) - hPrev * rPrev) * inv;
        m_w[i] = wPrev;
        m_m[i] = rPrev;
        hPrev = h;
        dPrev = d;
    }
    for (std::size_t i = end - 2; i > begin; --i)
        m_m[i] -= m_w[i] * m_m[i + 1];
}

std::array<double, 4> NaturalSpline::Cubic(qsizetype i) const
{
    const std::size_t j = std::size_t(i);
    const double h = m_x[j + 1] - m_x[j], k = h * h / 6;
    const double y0 = m_y[j], y1 = m_y[j + 1], m0 = m_m[j], m1 = m_m[j + 1];
    // (1 - t) y0 + t y1 + k (((1 - t)^3 - (1 - t)) m0 + (t^3 - t) m1)
    return {y0, y1 - y0 - k * (2 * m0 + m1), 3 * k * m0, k * (m1 - m0)};
}

double NaturalSpline::Value(qsizetype i, double v) const
{
    const std::array<double, 4> c = Cubic(i);
    const double t = (v - X(i)) / (X(i + 1) - X(i));
    return c[0] + t * (c[1] + t * (c[2] + t * c[3]));
}

double NaturalSpline::Value(double v) const
{
    const auto it = std::upper_bound(m_x.begin(), m_x.end(), v);
    const qsizetype seg = std::clamp<qsizetype>(qsizetype(it - m_x.begin()) - 1, 0, Size() - 2);
    return Value(seg, v);
}

std::optional<double> SplineValueAt(const PointStore &s, double x)
{
    // The buffers of the last reading are reused by the next.
    thread_local NaturalSpline spline;
    const auto &pieces = s.Pieces();
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
        if (it->last <= it->first || x < s.X(it->first) || x > s.X(it->last))
            continue;
        const qsizetype seg = std::clamp(s.LowerBound(it->first, it->last, x) - 1, it->first, it->last - 1);
        spline.SolveStretch(s, it->first, it->last, seg, seg + 1);
        return spline.Value(seg - spline.Offset(), x);
    }
    return std::nullopt;
}
