/*
 * Evaluates the curve segment by segment from tangents computed on demand, so nothing is stored
 * beyond the caller's arrays.
 */
#include "CubicSpline.h"

#include <algorithm>

double CubicSpline::Tangent(qsizetype i) const
{
    if (i == 0)
        return (m_y[1] - m_y[0]) / (m_x[1] - m_x[0]);
    if (i == m_n - 1)
        return (m_y[i] - m_y[i - 1]) / (m_x[i] - m_x[i - 1]);
    const double h0 = m_x[i] - m_x[i - 1], h1 = m_x[i + 1] - m_x[i];
    const double d0 = (m_y[i] - m_y[i - 1]) / h0, d1 = (m_y[i + 1] - m_y[i]) / h1;
    // The shorter side weighs more: widths 1 and 3 with slopes 2 and 6 give 3.
    return (h1 * d0 + h0 * d1) / (h0 + h1);
}

double CubicSpline::Value(qsizetype seg, double v) const
{
    const double x0 = m_x[seg], h = m_x[seg + 1] - x0;
    const double t = (v - x0) / h, t2 = t * t, t3 = t2 * t;
    const double m0 = Tangent(seg) * h, m1 = Tangent(seg + 1) * h;
    return (2 * t3 - 3 * t2 + 1) * m_y[seg] + (t3 - 2 * t2 + t) * m0 + (-2 * t3 + 3 * t2) * m_y[seg + 1]
        + (t3 - t2) * m1;
}

double CubicSpline::Value(double v) const
{
    const double *it = std::upper_bound(m_x, m_x + m_n, v);
    // At v = x[n - 1] the search runs past the last segment; the clamp brings it back.
    const qsizetype seg = std::clamp<qsizetype>(qsizetype(it - m_x) - 1, 0, m_n - 2);
    return Value(seg, v);
}
