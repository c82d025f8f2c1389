#pragma once

#include "NaturalSpline.h"
#include "ScaleMap.h"
#include "TraceLines.h"

#include <vector>

class PointStore;
class ViewSeconds;

// Reduces a channel's view to what its columns can show, as polylines in the
// map's pixels (its data rectangle's width is the number of columns). Where a
// column holds several points it gets its first point, their minimum-to-maximum
// span (read from the store's block index) and its last point; where points are sparser than columns the natural
// cubic spline through them is evaluated at every column. Only pieces in view are
// read, so the result is bounded by the columns and the pieces in view, never
// by the points held.
//
// With seconds, the map's x range is in seconds and each point is drawn at
// the time its x has; the columns' edges come from seconds once per frame
// (shared by the view's channels), so a column still costs what it costs on
// a packet axis. Points whose x has no time are placed beyond the last timed
// x at the packet rate (ViewSeconds::SecondsOrRate); those inside the timed x
// (a page of times the history had no room for) are left out.
class TraceReducer {
public:
    // split: where points are dense, each column is reduced as that many
    // narrower columns (a pen wider than a column reaches into its neighbours).
    void Reduce(const PointStore &points, const ScaleMap &map, TraceLines &out, int split = 1,
                const ViewSeconds *seconds = nullptr);

private:
    template <class Axis>
    void reduce(const PointStore &s, const ScaleMap &map, TraceLines &out, int split, const Axis &axis);
    template <class Axis>
    void sparse(const PointStore &s, const ScaleMap &map, qsizetype first, qsizetype last, qsizetype a,
                qsizetype b, TraceLines &out, const Axis &axis);
    template <class Axis>
    void dense(const PointStore &s, const ScaleMap &map, int split, qsizetype last, qsizetype a, qsizetype b,
               TraceLines &out, const Axis &axis);

    NaturalSpline m_spline; // a sparse stretch's spline, its buffers reused
};
