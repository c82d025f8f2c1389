#include "SpectrumTransform.h"

#include <kiss_fftr.h>

#include <cmath>
#include <numbers>
#include <stdexcept>

static_assert(sizeof(kiss_fft_cpx) == 2 * sizeof(float));

SpectrumTransform::SpectrumTransform(int n) : m_n(n)
{
    if (n < 4 || (n & (n - 1)))
        throw std::invalid_argument("spectrum size must be a power of two");
    m_cfg = kiss_fftr_alloc(n, 0, nullptr, nullptr);
    if (!m_cfg)
        throw std::bad_alloc();
    // The periodic Hann window: coherent gain exactly 1/2 and its transform
    // only at bins 0 and ±1, which the offset's correction below relies on.
    m_window.resize(n);
    for (int i = 0; i < n; ++i)
        m_window[i] = float(0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / n));
    for (float w : m_window)
        m_windowSum += w;
    m_timeData.resize(n);
    m_freqData.resize(2 * (n / 2 + 1));
}

SpectrumTransform::~SpectrumTransform()
{
    kiss_fftr_free(m_cfg);
}

void SpectrumTransform::Compute(const float *in, Spectrum &out)
{
    const int n = m_n;
    // The offset is taken out before the single-precision transform, so a few
    // microvolts on 2.5 V keep their digits, and put back exactly afterwards:
    // the transform of offset × window is n/2 at bin 0 and -n/4 at bin 1.
    // The sum runs in four parts, so the additions do not wait on each other.
    double sums[4] = {0, 0, 0, 0};
    for (int i = 0; i < n; i += 4)
        for (int j = 0; j < 4; ++j)
            sums[j] += in[i + j];
    const double mean = (sums[0] + sums[1] + sums[2] + sums[3]) / n;
    const float fmean = float(mean);
    const float residue = float(mean - double(fmean)); // what the float mean leaves out
    for (int i = 0; i < n; ++i)
        m_timeData[i] = ((in[i] - fmean) - residue) * m_window[i];
    auto *freq = reinterpret_cast<kiss_fft_cpx *>(m_freqData.data());
    kiss_fftr(m_cfg, m_timeData.data(), freq);

    const int bins = n / 2 + 1;
    out.points = n;
    out.binPower.resize(bins);
    // V² rms per bin: |X|² / (Σw)², doubled for the bins that fold the
    // negative frequencies in.
    const double norm = 1.0 / (m_windowSum * m_windowSum);
    const float twice = float(2 * norm);
    for (int k = 1; k < bins - 1; ++k)
        out.binPower[k] = (freq[k].r * freq[k].r + freq[k].i * freq[k].i) * twice;
    auto power = [&](double re, double im, double fold) { return float((re * re + im * im) * norm * fold); };
    out.binPower[0] = power(freq[0].r + mean * n / 2, freq[0].i, 1);
    out.binPower[1] = power(freq[1].r - mean * n / 4, freq[1].i, 2);
    out.binPower[n / 2] = power(freq[n / 2].r, freq[n / 2].i, 1);
}
