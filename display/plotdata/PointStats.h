#pragma once

#include <QtGlobal>
#include <cmath>
#include <limits>

// Count, mean, spread and extremes of a set of y values, and the x bounds of
// their points. Two sets merge with the pairwise (parallel) variance formula,
// so a large offset with a tiny spread keeps its spread at any count: the sum
// of squared deviations is never formed from raw squares.
struct PointStats {
    qint64 count = 0;
    double mean = 0;
    double m2 = 0; // sum of squared deviations from the mean
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    double last = std::numeric_limits<double>::quiet_NaN(); // y of the set's last point
    double xlo = std::numeric_limits<double>::infinity();
    double xhi = -std::numeric_limits<double>::infinity();

    bool Empty() const { return count == 0; }

    // Appends o, a set whose points come after this one's.
    void Add(const PointStats &o)
    {
        if (o.count == 0)
            return;
        if (count == 0) {
            *this = o;
            return;
        }
        const double n = double(count) + double(o.count);
        const double d = o.mean - mean;
        const double share = double(o.count) / n;
        mean += d * share;
        m2 += o.m2 + d * d * double(count) * share;
        count += o.count;
        lo = std::min(lo, o.lo);
        hi = std::max(hi, o.hi);
        xlo = std::min(xlo, o.xlo);
        xhi = std::max(xhi, o.xhi);
        last = o.last;
    }

    // Population figures (divided by the count), so Rms² = Mean² + StdDev².
    double Variance() const { return count ? std::max(0.0, m2) / double(count) : qQNaN(); }
    double StdDev() const { return std::sqrt(Variance()); }
    double Rms() const { return count ? std::sqrt(mean * mean + Variance()) : qQNaN(); }
    double PeakToPeak() const { return count ? hi - lo : qQNaN(); }
};
