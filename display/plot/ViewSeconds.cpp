#include "ViewSeconds.h"

#include "PlotChannels.h"
#include "TimelineSeconds.h"

#include <cmath>
#include <limits>

const XTimeline *ViewSeconds::Timeline() const
{
    return m_channels.Timeline();
}

std::optional<double> ViewSeconds::Seconds(double x) const
{
    return TimelineSeconds(Timeline(), x);
}

ViewSeconds::Bounds ViewSeconds::bounds() const
{
    // From the channels' first and last points: the timeline holds at least
    // the x they were plotted at.
    Bounds b;
    b.lo = std::numeric_limits<double>::infinity();
    b.hi = -std::numeric_limits<double>::infinity();
    for (int k = 0; k < m_channels.Count(); ++k) {
        const PointStore &p = m_channels.Channel(k).Points();
        if (p.Count() == 0)
            continue;
        for (double x : {p.X(0), p.X(p.Count() - 1)}) {
            const std::optional<double> t = Seconds(std::floor(x));
            if (!t)
                continue;
            if (std::floor(x) < b.lo) {
                b.lo = std::floor(x);
                b.tlo = *t;
            }
            if (std::floor(x) > b.hi) {
                b.hi = std::floor(x);
                b.thi = *t;
            }
        }
    }
    if (!std::isfinite(b.lo))
        return {};
    return b;
}

double ViewSeconds::Rate() const
{
    return rate(bounds());
}

double ViewSeconds::rate(const Bounds &b) const
{
    // Over the newest 256 x in blocks of 32: a stretch with the plot switch
    // off lowers the rate of the block it falls in, so the fastest block
    // tells the rate packets came at.
    if (b.Empty() || b.hi == b.lo)
        return 0;
    constexpr double Block = 32;
    double best = 0;
    double end = b.hi, tEnd = b.thi;
    for (int i = 0; i < 8 && end > b.lo; ++i) {
        const double from = std::max(b.lo, end - Block);
        const std::optional<double> t = Seconds(from);
        if (!t)
            break;
        if (tEnd > *t)
            best = std::max(best, (end - from) / (tEnd - *t));
        end = from;
        tEnd = *t;
    }
    return best;
}

double ViewSeconds::SecondsOrRate(double x) const
{
    if (const std::optional<double> t = Seconds(x))
        return *t;
    const Bounds b = bounds();
    const double rate = this->rate(b);
    if (b.Empty() || rate <= 0 || !std::isfinite(x))
        return b.Empty() ? qQNaN() : x <= b.lo ? b.tlo : b.thi;
    if (x < b.lo)
        return b.tlo - (b.lo - x) / rate;
    if (x > b.hi)
        return b.thi + (x - b.hi) / rate;
    return qQNaN(); // an x inside without a time: none to give
}

double ViewSeconds::XAt(double s) const
{
    const Bounds b = bounds();
    return xAt(s, b, rate(b));
}

double ViewSeconds::xAt(double s, const Bounds &b, double rate) const
{
    if (b.Empty() || !std::isfinite(s))
        return qQNaN();
    if (s <= b.tlo)
        return rate > 0 ? b.lo - (b.tlo - s) * rate : b.lo;
    if (s >= b.thi)
        return rate > 0 ? b.hi + (s - b.thi) * rate : b.hi;
    // The last x at or before s; an x without a time counts as before.
    // Packets come at a near-steady rate, so the guess in proportion
    // between the bracket's times lands next to it: a few lookups where a
    // halving search takes one per bit of the history. A guess that does
    // not halve the bracket is followed by a halving step.
    quint64 lo = quint64(b.lo), hi = quint64(b.hi);
    double tlo = b.tlo, thi = b.thi;
    const XTimeline *timeline = Timeline();
    bool halve = false;
    while (hi - lo > 1) {
        const quint64 width = hi - lo;
        quint64 mid = lo + width / 2;
        if (!halve && thi > tlo) {
            const double f = (s - tlo) / (thi - tlo) * double(width);
            mid = lo + std::clamp<quint64>(quint64(std::max(0.0, f)), 1, width - 1);
        }
        const std::optional<double> t = timeline->SecondsAt(mid);
        if (!t || *t <= s) {
            lo = mid;
            if (t)
                tlo = *t;
        } else {
            hi = mid;
            thi = *t;
        }
        halve = !halve && hi - lo > width / 2;
    }
    const std::optional<double> t0 = timeline->SecondsAt(lo), t1 = timeline->SecondsAt(hi);
    if (!t0 || !t1 || *t1 <= *t0)
        return double(lo);
    return double(lo) + std::clamp((s - *t0) / (*t1 - *t0), 0.0, 1.0);
}

const std::vector<double> &ViewSeconds::ColumnEdges(const ScaleMap &map, qint64 columns) const
{
    const Bounds b = bounds();
    if (columns == m_edgeColumns && map.XMin() == m_edgeMin && map.XSpan() == m_edgeSpan && b.hi == m_edgeHi)
        return m_edges;
    m_edges.resize(std::size_t(std::max<qint64>(0, columns) + 1));
    const double r = rate(b);
    for (qint64 c = 0; c <= columns; ++c)
        m_edges[std::size_t(c)] = xAt(map.XMin() + map.XSpan() * double(c) / double(columns), b, r);
    m_edgeColumns = columns;
    m_edgeMin = map.XMin();
    m_edgeSpan = map.XSpan();
    m_edgeHi = b.hi;
    return m_edges;
}
