#pragma once

#include "Spectrum.h"

#include <vector>

struct kiss_fftr_state;

// The real transform of one size N (a power of two, at least 4) and its Hann
// window, kept for reuse: one transform allocates nothing once made.
class SpectrumTransform {
public:
    explicit SpectrumTransform(int n);
    ~SpectrumTransform();
    SpectrumTransform(const SpectrumTransform &) = delete;
    SpectrumTransform &operator=(const SpectrumTransform &) = delete;

    int Size() const { return m_n; }
    // The spectrum of in[0 .. N): out gets N and its N / 2 + 1 bin powers.
    void Compute(const float *in, Spectrum &out);

private:
    int m_n = 0;
    kiss_fftr_state *m_cfg = nullptr;
    std::vector<float> m_window;
    std::vector<float> m_timeData;
    std::vector<float> m_freqData; // N / 2 + 1 complex values, re and im
    double m_windowSum = 0;
};
