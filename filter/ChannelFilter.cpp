#include "ChannelFilter.h"

#include <cmath>

FilterProblem ChannelFilter::Check(const FilterSpec &filterSpec)
{
    const bool inHz = filterSpec.kind == FilterKind::LowPass || filterSpec.kind == FilterKind::HighPass
        || filterSpec.kind == FilterKind::BandStop;
    if (inHz && !(std::isfinite(filterSpec.rateHz) && filterSpec.rateHz > 0))
        return FilterProblem::NoRate;
    switch (filterSpec.kind) {
    case FilterKind::None:
        return FilterProblem::None;
    case FilterKind::LowPass:
    case FilterKind::HighPass:
        if (!(filterSpec.cutoffHz > 0 && filterSpec.cutoffHz < filterSpec.rateHz / 2))
            return FilterProblem::CutoffOutside;
        return FilterProblem::None;
    case FilterKind::BandStop:
        if (filterSpec.mainsHz != 50 && filterSpec.mainsHz != 60)
            return FilterProblem::BadMains;
        if (filterSpec.harmonics < 1 || filterSpec.harmonics > MaxHarmonics)
            return FilterProblem::BadHarmonics;
        if (StopFrequencies(filterSpec).empty())
            return FilterProblem::NothingBelowHalfRate;
        return FilterProblem::None;
    case FilterKind::MovingAverage:
        if (filterSpec.length < 1 || filterSpec.length > MaxLength)
            return FilterProblem::BadLength;
        return FilterProblem::None;
    }
    return FilterProblem::None;
}

std::vector<double> ChannelFilter::StopFrequencies(const FilterSpec &filterSpec)
{
    std::vector<double> out;
    for (int h = 1; h <= filterSpec.harmonics && h <= MaxHarmonics; ++h) {
        const double f = double(h) * filterSpec.mainsHz;
        // The stop band must fit below half the rate, or the design folds over.
        if (f + StopWidthHz / 2 >= filterSpec.rateHz / 2)
            break;
        out.push_back(f);
    }
    return out;
}

ChannelFilter::ChannelFilter(const FilterSpec &filterSpec) : m_spec(filterSpec)
{
    if (filterSpec.kind == FilterKind::None || Check(filterSpec) != FilterProblem::None)
        return;
    m_active = true;
    switch (filterSpec.kind) {
    case FilterKind::LowPass:
        m_sections.emplace_back(Biquad::LowPass(filterSpec.cutoffHz / filterSpec.rateHz));
        break;
    case FilterKind::HighPass:
        m_sections.emplace_back(Biquad::HighPass(filterSpec.cutoffHz / filterSpec.rateHz));
        break;
    case FilterKind::BandStop:
        for (const double f : StopFrequencies(filterSpec))
            for (const Biquad::Coefficients &c : Biquad::BandStop(f / filterSpec.rateHz, StopWidthHz / filterSpec.rateHz))
                m_sections.emplace_back(c);
        break;
    case FilterKind::MovingAverage:
        m_average = MovingAverage(filterSpec.length);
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
    if (!std::isfinite(x)) {
        m_primed = false;
        return x;
    }
    if (!m_primed) {
        m_primed = true;
        double v = x;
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
