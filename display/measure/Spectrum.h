#pragma once

#include <vector>

enum class SpectrumScale {
    Amplitude,    // V rms per bin: a tone reads its own rms value
    NoiseDensity, // V/√Hz: white noise reads its density whatever N
};

// One channel's one-sided spectrum of N points through a Hann window, kept as
// the power per bin in V² rms (the window's coherent gain taken out), so both
// scales and any sample rate are read from it without a new transform.
struct Spectrum {
    // The Hann window's equivalent noise bandwidth in bins.
    static constexpr double Enbw = 1.5;
    // Bins 0 and 1 hold the main lobe of the offset.
    static constexpr int FirstAcBin = 2;

    int points = 0;              // N; the bins are N / 2 + 1
    std::vector<float> binPower; // V²

    int Bins() const { return int(binPower.size()); }
    double BinHz(double rate) const { return rate / points; }
    double Value(int k, SpectrumScale scale, double rate) const;

    struct Peak {
        int bin = -1;
        double binVrms = 0; // what the bin itself reads
        double hz = 0;      // the tone's frequency and amplitude, taken
        double vrms = 0;    // between the bin and its neighbours
    };
    // The strongest bin above the offset's lobe, and the tone it implies: the
    // Hann window's main lobe gives the tone's place between bins from the
    // two neighbours, and from that the scalloping loss to take back. Bin -1
    // if there is none.
    Peak HighestPeak(double rate) const;
    // The rms average of the noise density over the bins in [f1, f2] Hz; NaN
    // when the band holds no bin.
    double BandDensity(double f1, double f2, double rate) const;

    // Adds o's power, which must have the same N, for averaging.
    void Accumulate(const Spectrum &o);
    void Scale(double factor);
};
