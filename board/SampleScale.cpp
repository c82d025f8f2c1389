/*
 * Turns volts into a sample; NaN and range are settled before the cast, otherwise undefined.
 */
#include "SampleScale.h"

#include "BoardPacket.h"

#include <algorithm>
#include <cmath>

qint32 SampleOfValue(double volts)
{
    if (std::isnan(volts))
        return 0;
    const double sample = std::nearbyint(volts * 10'000'000.0 / 3.0);
    return qint32(std::clamp(sample, double(SampleMin), double(SampleMax)));
}
