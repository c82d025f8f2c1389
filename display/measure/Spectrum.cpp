/*
 * Reads amplitudes, noise densities and the strongest tone from stored bin powers, and averages
 * spectra. The sample rate enters only when a figure is read, so one spectrum serves any rate. To
 * average M spectra, Accumulate them and then Scale by 1 / M; working on powers makes the result
 * an rms average.
 */
#include "Spectrum.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

double Spectrum::Value(int k, SpectrumScale scale, double rate) const
{
    const double p = binPower[k];
    if (scale == SpectrumScale::Amplitude)
        return std::sqrt(p);
    // With 1 Hz bins, a power of 6 V² reads sqrt(6 / 1.5) = 2 V/√Hz.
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
    if (peak.bin < 0)
        return peak;
    const int k = peak.bin;
    peak.binVrms = std::sqrt(double(best));
    double offset = 0; // in bins, -0.5 .. 0.5
    double gain = 1;
    // Bin FirstAcBin is left uncorrected because its lower neighbour belongs to the offset's lobe;
    // the last bin has no upper neighbour.
    if (k > FirstAcBin && k + 1 < Bins()) {
        // Exact for one tone under a Hann window: with a₋, a₀, a₊ the bins'
        // amplitudes, δ = 2 (a₊ - a₋) / (a₋ + 2 a₀ + a₊), and the bin reads
        // the tone times sinc(δ) / (1 - δ²).
        const double am = std::sqrt(double(binPower[k - 1])), ap = std::sqrt(double(binPower[k + 1]));
        const double d = 2 * (ap - am) / (am + 2 * peak.binVrms + ap);
        // An all-zero spectrum makes d 0 / 0, which isfinite rejects. At d = 0.5 gain is about
        // 0.849, the largest correction.
        if (std::isfinite(d) && std::fabs(d) <= 0.5) {
            offset = d;
            if (d != 0) {
                const double x = std::numbers::pi * d;
                gain = std::sin(x) / x / (1 - d * d);
            }
        }
    }
    peak.hz = (k + offset) * BinHz(rate);
    peak.vrms = peak.binVrms / gain;
    return peak;
}

double Spectrum::BandDensity(double f1, double f2, double rate) const
{
    if (f1 > f2)
        std::swap(f1, f2);
    const double df = BinHz(rate);
    if (!(df > 0))
        return std::numeric_limits<double>::quiet_NaN();
    // Only bins centred inside the band count: with 1 Hz bins, 1.2 to 3.9 Hz takes bins 2 and 3.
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
