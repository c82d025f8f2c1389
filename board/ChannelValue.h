#pragma once

#include "ChannelUnit.h"

#include <cmath>

// A value in the channel's unit back in volts, for the history: the float
// of the board's volts when that float gives the value again (a recording
// of ours, scaled as it was written, comes back bit for bit and takes the
// history's compact storage), else (value - offset) / gain as it is.
// 0 V is +0 whatever the gain's sign.
inline double VoltsOfValue(const ChannelUnit &unit, double value)
{
    if (unit.IsIdentity())
        return value;
    // A negative gain gives -0 for 0 V; the board's 0 V is +0.
    const double volts = unit.ToVolts(value) + 0.0;
    const float f = static_cast<float>(volts);
    if (std::isfinite(volts) && unit.FromVolts(double(f)) == value)
        return double(f);
    return volts;
}
