#pragma once

#include "ScaleMap.h"

#include <QtGlobal>
#include <optional>
#include <vector>

class PlotChannels;
class XTimeline;

// The map between a view's plotted x and the seconds its time axis shows:
// each x at the time its channels' timeline kept for it, in proportion
// between two neighbouring x. The timeline rises with x, so seconds map back
// to x by a binary search; beyond the timed x both directions go on at the
// packet rate of the newest stretch.
//
// The reducer asks for the x at every column edge of a frame: they are
// worked out once per frame (the same for every channel of the view) and
// kept until the view or the data moves, so its per-column work stays one
// lookup in an array.
class ViewSeconds {
public:
    explicit ViewSeconds(const PlotChannels &channels) : m_channels(channels) {}

    const XTimeline *Timeline() const;
    // Seconds of plotted x where the timeline has a time for it (and its neighbour).
    std::optional<double> Seconds(double x) const;
    // Seconds of any x: outside the timed x at the packet rate; NaN with no timed x.
    double SecondsOrRate(double x) const;
    // The plotted x at seconds s, the inverse of SecondsOrRate.
    double XAt(double s) const;
    // Packets a second over the newest 256 timed x, stretches with the plot
    // switch off left out; 0 when unknown.
    double Rate() const;

    // The plotted x at the left edge of each of `columns` columns splitting
    // the map's x range, and at the right edge of the last: columns + 1.
    const std::vector<double> &ColumnEdges(const ScaleMap &map, qint64 columns) const;

private:
    struct Bounds {
        double lo = 0, hi = -1; // the first and last timed x of the channels
        double tlo = 0, thi = 0;
        bool Empty() const { return hi < lo; }
    };
    Bounds bounds() const;
    double rate(const Bounds &b) const;
    double xAt(double s, const Bounds &b, double rate) const;

    const PlotChannels &m_channels;
    mutable std::vector<double> m_edges;
    mutable double m_edgeMin = 0, m_edgeSpan = 0, m_edgeHi = 0;
    mutable qint64 m_edgeColumns = -1;
};
