#include "SampleScale.h"

#include "BoardPacket.h"

#include <algorithm>
#include <cmath>

float ScaleSample(qint32 sample)
{
    // The product is exact in 32 bits; the quotient is rounded once, from double.
    return static_cast<float>(static_cast<double>(3 * sample) / 10'000'000.0);
}

qint32 SampleOfValue(double volts)
{
    if (std::isnan(volts))
        return 0;
    const double sample = std::nearbyint(volts * 10'000'000.0 / 3.0);
    return qint32(std::clamp(sample, double(SampleMin), double(SampleMax)));
}
