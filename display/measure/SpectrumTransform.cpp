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
    double sum = 0;
    for (int i = 0; i < n; ++i)
        sum += in[i];
    const double mean = sum / n;
    for (int i = 0; i < n; ++i)
        m_timeData[i] = float((in[i] - mean) * m_window[i]);
    auto *freq = reinterpret_cast<kiss_fft_cpx *>(m_freqData.data());
    kiss_fftr(m_cfg, m_timeData.data(), freq);

    const int bins = n / 2 + 1;
    out.points = n;
    out.binPower.resize(bins);
    // V² rms per bin: |X|² / (Σw)², doubled for the bins that fold the
    // negative frequencies in.
    const double norm = 1.0 / (m_windowSum * m_windowSum);
    for (int k = 0; k < bins; ++k) {
        double re = freq[k].r, im = freq[k].i;
        if (k == 0)
            re += mean * n / 2;
        else if (k == 1)
            re -= mean * n / 4;
        const double fold = (k == 0 || k == n / 2) ? 1 : 2;
        out.binPower[k] = float((re * re + im * im) * norm * fold);
    }
}
