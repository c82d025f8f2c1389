/*
 * Checks a view filter's settings, builds the filter from them and runs values through it one at a
 * time. The constructor makes either a chain of second-order sections or a moving average; with
 * settings that fail the check the filter stays inactive and values pass unchanged. Step carries
 * state from one value to the next, so values must come in order.
 */
#include "ChannelFilter.h"

#include <cmath>

FilterProblem ChannelFilter::Check(const FilterSettings &filterSettings)
{
    const bool inHz = filterSettings.kind == FilterKind::LowPass || filterSettings.kind == FilterKind::HighPass
        || filterSettings.kind == FilterKind::BandStop;
    // Comes first because the limits below are compared with half the rate. A moving average
    // counts points and needs no rate.
    if (inHz && !(std::isfinite(filterSettings.rateHz) && filterSettings.rateHz > 0))
        return FilterProblem::NoRate;
    switch (filterSettings.kind) {
    case FilterKind::None:
        return FilterProblem::None;
    case FilterKind::LowPass:
    case FilterKind::HighPass:
        // Negated so that a NaN cut-off fails as well. At 250 Hz the cut-off must lie strictly
        // between 0 and 125.
        if (!(filterSettings.cutoffHz > 0 && filterSettings.cutoffHz < filterSettings.rateHz / 2))
            return FilterProblem::CutoffOutside;
        return FilterProblem::None;
    case FilterKind::BandStop:
        if (filterSettings.mainsHz != 50 && filterSettings.mainsHz != 60)
            return FilterProblem::BadMains;
        if (filterSettings.harmonics < 1 || filterSettings.harmonics > MaxHarmonics)
            return FilterProblem::BadHarmonics;
        if (StopFrequencies(filterSettings).empty())
            return FilterProblem::NothingBelowHalfRate;
        return FilterProblem::None;
    case FilterKind::MovingAverage:
        if (filterSettings.length < 1 || filterSettings.length > MaxLength)
            return FilterProblem::BadLength;
        return FilterProblem::None;
    }
    return FilterProblem::None;
}

std::vector<double> ChannelFilter::StopFrequencies(const FilterSettings &filterSettings)
{
    std::vector<double> out;
    // The frequencies rise with h, so the first that does not fit ends the list. With 50 Hz mains,
    // five harmonics and a rate of 250, 52 and 102 stay below 125 but 152 does not, which leaves
    // 50 and 100.
    for (int h = 1; h <= filterSettings.harmonics && h <= MaxHarmonics; ++h) {
        const double f = double(h) * filterSettings.mainsHz;
        // The stop band must fit below half the rate, or the design folds over.
        if (f + StopWidthHz / 2 >= filterSettings.rateHz / 2)
            break;
        out.push_back(f);
    }
    return out;
}

ChannelFilter::ChannelFilter(const FilterSettings &filterSettings) : m_spec(filterSettings)
{
    if (filterSettings.kind == FilterKind::None || Check(filterSettings) != FilterProblem::None)
        return;
    m_active = true;
    switch (filterSettings.kind) {
    case FilterKind::LowPass:
        m_sections.emplace_back(Biquad::LowPass(filterSettings.cutoffHz / filterSettings.rateHz));
        break;
    case FilterKind::HighPass:
        m_sections.emplace_back(Biquad::HighPass(filterSettings.cutoffHz / filterSettings.rateHz));
        break;
    case FilterKind::BandStop:
        // Each harmonic adds two sections, all run in series, so three harmonics make six.
        for (const double f : StopFrequencies(filterSettings))
            for (const Biquad::Coefficients &c : Biquad::BandStop(f / filterSettings.rateHz, StopWidthHz / filterSettings.rateHz))
                m_sections.emplace_back(c);
        break;
    case FilterKind::MovingAverage:
        m_average = MovingAverage(filterSettings.length);
        m_averaging = true;
        break;
    case FilterKind::None:
        break;
    }
}

double ChannelFilter::Step(double x)
{
    if (!m_active)
        return x;
    // A NaN or infinity let into the sections would stay in their feedback, so it goes around them
    // and only clears the primed flag.
    if (!std::isfinite(x)) {
        m_primed = false;
        return x;
    }
    if (!m_primed) {
        m_primed = true;
        double v = x;
        // Each section is primed with the settled output of the one before it, not with x. A first
        // value of 5 leaves a low-pass as about 5 and a high-pass as about 0.
        for (Biquad &s : m_sections) {
            s.Prime(v);
            v = s.Step(v); // the primed section passes its DC gain times x
        }
        if (m_averaging)
            m_average.Prime(x);
        return m_averaging ? m_average.Step(x) : v;
    }
    double v = x;
    for (Biquad &s : m_sections)
        v = s.Step(v);
    return m_averaging ? m_average.Step(v) : v;
}
