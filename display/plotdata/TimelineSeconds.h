#pragma once

#include "XTimeline.h"

#include <cmath>
#include <optional>

// The seconds at a plotted x that need not be whole (a cursor's): between
// two neighbouring x with times, the time in proportion. None without a
// timeline, before x = 0, or where either neighbour has no time.
inline std::optional<double> TimelineSeconds(const XTimeline *timeline, double x)
{
    if (!timeline || !std::isfinite(x) || x < 0 || x >= 0x1p63)
        return std::nullopt;
    const double whole = std::floor(x);
    const std::optional<double> t0 = timeline->SecondsAt(quint64(whole));
    if (!t0 || whole == x)
        return t0;
    const std::optional<double> t1 = timeline->SecondsAt(quint64(whole) + 1);
    if (!t1)
        return std::nullopt;
    return *t0 + (*t1 - *t0) * (x - whole);
}
