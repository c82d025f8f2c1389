#pragma once

#include <QString>

// One SI prefix for a column of values in volts, picked from its largest
// magnitude, with decimals down to 0.1 µV so a 24-bit step (0.3 µV) shows.
struct VoltFormat {
    double factor = 1;           // value / factor is shown
    QString unit = QStringLiteral("V");
    int decimals = 7;

    static VoltFormat ForMagnitude(double largest);
    QString Text(double volts) const; // "" for NaN

    // One value on its own with four significant digits and the prefix that
    // suits it, V down to pV: "12.34 nV". "none" for NaN or infinity.
    static QString Readable(double volts);
};
