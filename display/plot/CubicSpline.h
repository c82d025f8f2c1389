#pragma once

#include <QtGlobal>

// A cubic Hermite curve through every point of a run whose x increases. The
// tangent at a point is the weighted mean of the slopes on either side (the
// slope of the parabola through it and its neighbours); at the two ends it is
// the slope of the end segment. The curve is C1, and each segment depends only
// on its four nearest points, so a window of a long run drawn with one point
// of margin on each side is exactly the curve of the whole run there.
class CubicSpline {
public:
    // x strictly increasing; n >= 2. The arrays are not copied.
    CubicSpline(const double *x, const double *y, qsizetype n) : m_x(x), m_y(y), m_n(n) {}

    double Tangent(qsizetype i) const;
    // Value at v in segment [x[seg], x[seg + 1]].
    double Value(qsizetype seg, double v) const;
    // Value at v anywhere in [x[0], x[n - 1]] (binary search for the segment).
    double Value(double v) const;

private:
    const double *m_x;
    const double *m_y;
    qsizetype m_n;
};
