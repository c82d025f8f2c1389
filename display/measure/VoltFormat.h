#pragma once

#include "UnitFormat.h"

// Values in the board's volts: UnitFormat for the unit V at gain 1.
struct VoltFormat {
    static UnitFormat ForMagnitude(double largest) { return UnitFormat::ForColumn(largest, ChannelUnit{}); }
    // "12.34 nV"; "none" for NaN or infinity.
    static QString Readable(double volts) { return UnitFormat::Readable(volts, QStringLiteral("V")); }
};
