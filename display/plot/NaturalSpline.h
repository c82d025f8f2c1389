#pragma once

#include <QtGlobal>

#include <array>
#include <optional>
#include <vector>

class PointStore;

// The natural cubic spline through a run of points whose x increases: C2,
// with second derivative 0 at the run's two ends (and on either side of a
// point whose y is not finite, which has no curve to join).
//
// Every point of a run moves the whole curve, but its pull on the second
// derivatives falls by 2 - sqrt(3) ~ 0.268 per point (at worst by 1/2 where
// the steps are very uneven). So a stretch of a run is solved from Margin
// points beyond it on each side (or up to the run's ends) and equals the
// spline of the whole run there: cutting the run puts an error of at most
// about 6 span / h^2 into the second derivative at the cut, which moves the
// curve by at most h^2 / 6 * 0.385 of that, 0.385 span, and decays to
// 0.385 * 0.268^k span k points on, so k >= 15 for 1e-9 of the y span with
// even steps; 32 keeps 1e-9 even where the decay is only 1/2 a point
// (0.385 * 0.5^32 < 1e-10).
//
// The buffers are reused from one solve to the next: a solve allocates
// nothing once they have grown to the size of the window.
class NaturalSpline {
public:
    static constexpr qsizetype Margin = 32;

    // The spline through x[0..n), y[0..n): x strictly increasing, n >= 2.
    void Solve(const double *x, const double *y, qsizetype n);
    // The spline of run [first, last] of s (first < last) where stretch
    // [a, b] of it lies, solved from the points Margin beyond it on each side.
    void SolveStretch(const PointStore &s, qsizetype first, qsizetype last, qsizetype a, qsizetype b);

    // The store index of the window's point 0 (0 after Solve).
    qsizetype Offset() const { return m_offset; }
    qsizetype Size() const { return qsizetype(m_x.size()); }
    double X(qsizetype i) const { return m_x[std::size_t(i)]; }
    double Y(qsizetype i) const { return m_y[std::size_t(i)]; }
    // The second derivative at point i.
    double Curvature(qsizetype i) const { return m_m[std::size_t(i)]; }

    // Segment [i, i + 1] as c0 + t (c1 + t (c2 + t c3)), t = (x - x[i]) / h.
    std::array<double, 4> Cubic(qsizetype i) const;
    // Value at v in segment [x[i], x[i + 1]] (window indices).
    double Value(qsizetype i, double v) const;
    // Value at v anywhere in [x[0], x[n - 1]].
    double Value(double v) const;

private:
    void solve();
    void solve(std::size_t begin, std::size_t end); // points [begin, end), all finite

    qsizetype m_offset = 0;
    std::vector<double> m_x, m_y, m_m, m_w; // points, second derivatives, sweep factors
};

// The spline value at x of a channel's points: on the newest run that spans
// x, from the points around x, whatever is in view. Empty where no run of at
// least two points spans x.
std::optional<double> SplineValueAt(const PointStore &s, double x);
