/*
 * Chooses an SI prefix for a whole column, or for a single value in Readable, and formats volts
 * with it.
 */
#include "VoltFormat.h"

#include <cmath>

VoltFormat VoltFormat::ForMagnitude(double largest)
{
    largest = std::fabs(largest);
    if (!(largest < 1.0)) // also infinity and NaN: volts
        return {};
    if (largest >= 1e-3)
        return {1e-3, QStringLiteral("mV"), 4};
    return {1e-6, QStringLiteral("µV"), 1};
}

QString VoltFormat::Text(double volts) const
{
    if (std::isnan(volts))
        return {};
    return QString::number(volts / factor, 'f', decimals);
}

QString VoltFormat::Readable(double volts)
{
    if (!std::isfinite(volts))
        return QStringLiteral("none");
    static const char *const units[] = {"V", "mV", "µV", "nV", "pV"};
    double v = volts;
    int u = 0;
    // The limit is 0.9995 rather than 1 because of the rounding to four digits: 0.99996 V shows as
    // "1 V", not "1000 mV".
    while (u < 4 && v != 0 && std::fabs(v) < 0.9995) {
        v *= 1000;
        ++u;
    }
    return QStringLiteral("%1 %2").arg(QString::number(v, 'g', 4), QString::fromUtf8(units[u]));
}
