#pragma once

#include "ChannelUnit.h"

#include <QString>

// Values in a channel's unit as text. The SI symbols below take a prefix
// (mN, kPa, µV); any other unit (°C, %, lbf, or none) is shown as it is.
struct UnitFormat {
    double factor = 1; // value / factor is shown
    QString unit = QStringLiteral("V");
    int decimals = 7;

    // V, A, W, N, Pa, Hz, m, s, g, Ω, F, H, T, J, C.
    static bool TakesPrefix(const QString &symbol);

    // One prefix for a column of values in unit's symbol, picked from its
    // largest magnitude, with decimals down to a third of the board's step
    // (0.3 µV) as it reads after unit's gain: 2.5 V gets 7 decimals, 25 N at
    // a gain of 10 gets 6.
    static UnitFormat ForColumn(double largest, const ChannelUnit &unit);
    QString Text(double value) const; // "" for NaN

    // One value on its own with `digits` significant digits and the prefix
    // that suits it (p up to G): "12.34 mN", "-3.2 °C", "7" without a unit.
    // "none" for NaN or infinity.
    static QString Readable(double value, const QString &symbol, int digits = 4);
};
