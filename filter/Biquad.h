#pragma once

#include <array>

// One second-order section, run in transposed direct form II with its state
// in doubles: y = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2) x.
class Biquad {
public:
    struct Coefficients {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    };

    Biquad() = default;
    explicit Biquad(Coefficients c) : m_c(c) {}

    const Coefficients &Design() const { return m_c; }

    // The state the section settles in after x had been constant forever, so
    // a channel's first value (its DC level) starts no transient.
    void Prime(double x);
    double Step(double x)
    {
        const double y = m_c.b0 * x + m_s1;
        m_s1 = m_c.b1 * x - m_c.a1 * y + m_s2;
        m_s2 = m_c.b2 * x - m_c.a2 * y;
        return y;
    }

    // Second-order Butterworth sections made with the bilinear transform, the
    // analogue frequencies pre-warped so the digital response meets the
    // design at the cut-off: -3 dB there. Frequencies are fractions of the
    // sample rate, inside (0, 0.5).
    static Coefficients LowPass(double cutoff);
    static Coefficients HighPass(double cutoff);
    // A fourth-order Butterworth band-stop (two sections) centred on `centre`
    // with its -3 dB edges about `width` apart: zero gain at the centre, and
    // a flat stop band around it, so a centre a little off the tone (a
    // measured rate that is not quite the board's) still removes it.
    static std::array<Coefficients, 2> BandStop(double centre, double width);

private:
    Coefficients m_c;
    double m_s1 = 0, m_s2 = 0;
};
