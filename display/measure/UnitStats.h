#pragma once

#include "ChannelUnit.h"
#include "PointStats.h"

#include <utility>

// Statistics of volts as they read in a channel's unit. The map is affine,
// so the figures follow from the volts' own: the mean and the extremes map
// through it (a negative gain swaps the extremes), the spread scales by the
// gain's size, and RMS follows from both.
inline PointStats InUnit(PointStats s, const ChannelUnit &unit)
{
    if (unit.IsIdentity() || s.Empty())
        return s;
    s.mean = unit.FromVolts(s.mean);
    s.m2 *= unit.gain * unit.gain;
    s.lo = unit.FromVolts(s.lo);
    s.hi = unit.FromVolts(s.hi);
    if (s.lo > s.hi)
        std::swap(s.lo, s.hi);
    s.last = unit.FromVolts(s.last);
    return s;
}
