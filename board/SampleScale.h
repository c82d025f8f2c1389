#pragma once

#include <QtGlobal>

// A sample's value in volts: sample * 3 / 10,000,000, rounded once to single
// precision. The product is exact in 32 bits; the quotient is rounded once,
// from double.
inline float ScaleSample(qint32 sample)
{
    return static_cast<float>(static_cast<double>(3 * sample) / 10'000'000.0);
}

// The sample whose value is nearest to volts: volts * 10,000,000 / 3
// rounded to the nearest integer and held to the 24-bit range. For every
// sample s, SampleOfValue(ScaleSample(s)) is s again: the float's error is
// under half a sample's step.
qint32 SampleOfValue(double volts);
