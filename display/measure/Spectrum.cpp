#include "Spectrum.h"

#include <algorithm>
#include <cmath>
#include <limits>

double Spectrum::Value(int k, SpectrumScale scale, double rate) const
{
    const double p = binPower[k];
    if (scale == SpectrumScale::Amplitude)
        return std::sqrt(p);
    return std::sqrt(p / (Enbw * BinHz(rate)));
}

Spectrum::Peak Spectrum::HighestPeak(double rate) const
{
    Peak peak;
    float best = -1;
    for (int k = FirstAcBin; k < Bins(); ++k)
        if (binPower[k] > best) {
            best = binPower[k];
            peak.bin = k;
        }
    if (peak.bin >= 0) {
        peak.hz = peak.bin * BinHz(rate);
        peak.vrms = std::sqrt(double(best));
    }
    return peak;
}

double Spectrum::BandDensity(double f1, double f2, double rate) const
{
    if (f1 > f2)
        std::swap(f1, f2);
    const double df = BinHz(rate);
    if (!(df > 0))
        return std::numeric_limits<double>::quiet_NaN();
    const int a = std::max(0, int(std::ceil(f1 / df)));
    const int b = std::min(Bins() - 1, int(std::floor(f2 / df)));
    if (a > b)
        return std::numeric_limits<double>::quiet_NaN();
    double sum = 0;
    for (int k = a; k <= b; ++k)
        sum += binPower[k];
    return std::sqrt(sum / (b - a + 1) / (Enbw * df));
}

void Spectrum::Accumulate(const Spectrum &o)
{
    for (int k = 0; k < Bins(); ++k)
        binPower[k] += o.binPower[k];
}

void Spectrum::Scale(double factor)
{
    for (float &p : binPower)
        p = float(p * factor);
}
