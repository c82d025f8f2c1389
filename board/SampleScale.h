#pragma once

#include <QtGlobal>

// A sample's value in volts: sample * 3 / 10,000,000, rounded once to single
// precision.
float ScaleSample(qint32 sample);

// The sample whose value is nearest to volts: volts * 10,000,000 / 3
// rounded to the nearest integer and held to the 24-bit range. For every
// sample s, SampleOfValue(ScaleSample(s)) is s again: the float's error is
// under half a sample's step.
qint32 SampleOfValue(double volts);
