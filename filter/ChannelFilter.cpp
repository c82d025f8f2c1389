#include "ChannelFilter.h"

#include <cmath>

FilterProblem ChannelFilter::Check(const FilterSpec &spec)
{
    const bool inHz = spec.kind == FilterKind::LowPass || spec.kind == FilterKind::HighPass
        || spec.kind == FilterKind::BandStop;
    if (inHz && !(std::isfinite(spec.rateHz) && spec.rateHz > 0))
        return FilterProblem::NoRate;
    switch (spec.kind) {
    case FilterKind::None:
        return FilterProblem::None;
    case FilterKind::LowPass:
    case FilterKind::HighPass:
        if (!(spec.cutoffHz > 0 && spec.cutoffHz < spec.rateHz / 2))
            return FilterProblem::CutoffOutside;
        return FilterProblem::None;
    case FilterKind::BandStop:
        if (spec.mainsHz != 50 && spec.mainsHz != 60)
            return FilterProblem::BadMains;
        if (spec.harmonics < 1 || spec.harmonics > MaxHarmonics)
            return FilterProblem::BadHarmonics;
        if (StopFrequencies(spec).empty())
            return FilterProblem::NothingBelowHalfRate;
        return FilterProblem::None;
    case FilterKind::MovingAverage:
        if (spec.length < 1 || spec.length > MaxLength)
            return FilterProblem::BadLength;
        return FilterProblem::None;
    }
    return FilterProblem::None;
}

std::vector<double> ChannelFilter::StopFrequencies(const FilterSpec &spec)
{
    std::vector<double> out;
    for (int h = 1; h <= spec.harmonics && h <= MaxHarmonics; ++h) {
        const double f = double(h) * spec.mainsHz;
        // The stop band must fit below half the rate, or the design folds over.
        if (f + StopWidthHz / 2 >= spec.rateHz / 2)
            break;
        out.push_back(f);
    }
    return out;
}

ChannelFilter::ChannelFilter(const FilterSpec &spec) : m_spec(spec)
{
    if (spec.kind == FilterKind::None || Check(spec) != FilterProblem::None)
        return;
    m_active = true;
    switch (spec.kind) {
    case FilterKind::LowPass:
        m_sections.emplace_back(Biquad::LowPass(spec.cutoffHz / spec.rateHz));
        break;
    case FilterKind::HighPass:
        m_sections.emplace_back(Biquad::HighPass(spec.cutoffHz / spec.rateHz));
        break;
    case FilterKind::BandStop:
        for (const double f : StopFrequencies(spec))
            for (const Biquad::Coefficients &c : Biquad::BandStop(f / spec.rateHz, StopWidthHz / spec.rateHz))
                m_sections.emplace_back(c);
        break;
    case FilterKind::MovingAverage:
        m_average = MovingAverage(spec.length);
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
