#include "Biquad.h"

#include <cmath>
#include <complex>
#include <numbers>

void Biquad::Prime(double x)
{
    const double dc = (m_c.b0 + m_c.b1 + m_c.b2) / (1 + m_c.a1 + m_c.a2);
    const double y = dc * x;
    m_s2 = m_c.b2 * x - m_c.a2 * y;
    m_s1 = m_c.b1 * x - m_c.a1 * y + m_s2;
}

Biquad::Coefficients Biquad::LowPass(double cutoff)
{
    const double k = std::tan(std::numbers::pi * cutoff);
    const double n = 1 / (1 + std::numbers::sqrt2 * k + k * k);
    Coefficients c;
    c.b0 = k * k * n;
    c.b1 = 2 * c.b0;
    c.b2 = c.b0;
    c.a1 = 2 * (k * k - 1) * n;
    c.a2 = (1 - std::numbers::sqrt2 * k + k * k) * n;
    return c;
}

Biquad::Coefficients Biquad::HighPass(double cutoff)
{
    Coefficients c = LowPass(cutoff);
    const double k = std::tan(std::numbers::pi * cutoff);
    const double n = 1 / (1 + std::numbers::sqrt2 * k + k * k);
    c.b0 = n;
    c.b1 = -2 * n;
    c.b2 = n;
    return c;
}

std::array<Biquad::Coefficients, 2> Biquad::BandStop(double centre, double width)
{
    using C = std::complex<double>;
    // Analogue design with the bilinear transform's s = 2 (z - 1) / (z + 1)
    // (sample rate 1): the centre pre-warped exactly, the width by the slope
    // of the warp there, so the digital stop band is `width` wide anywhere
    // below half the rate.
    const double w0 = 2 * std::tan(std::numbers::pi * centre);
    const double slope = 2 * std::numbers::pi / std::pow(std::cos(std::numbers::pi * centre), 2);
    const double bw = width * slope;
    // The low-pass prototype's pole in the upper half plane; its band-stop
    // poles solve s^2 - (bw / p) s + w0^2 = 0. Each of the two, with its
    // conjugate (from the other prototype pole), makes one section.
    const C p = std::polar(1.0, 3 * std::numbers::pi / 4);
    const C b = bw / p;
    const C root = std::sqrt(b * b - 4 * w0 * w0);
    const C poles[2] = {(b + root) / 2.0, (b - root) / 2.0};
    const double zeroCos = std::cos(2 * std::numbers::pi * centre);
    std::array<Coefficients, 2> out;
    for (int i = 0; i < 2; ++i) {
        const C z = (2.0 + poles[i]) / (2.0 - poles[i]);
        Coefficients c;
        c.b0 = 1;
        c.b1 = -2 * zeroCos;
        c.b2 = 1;
        c.a1 = -2 * z.real();
        c.a2 = std::norm(z);
        // Unity gain at DC, where the stop band is farthest.
        const double g = (1 + c.a1 + c.a2) / (c.b0 + c.b1 + c.b2);
        c.b0 *= g;
        c.b1 *= g;
        c.b2 *= g;
        out[std::size_t(i)] = c;
    }
    return out;
}
