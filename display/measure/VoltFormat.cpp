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
