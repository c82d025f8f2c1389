#pragma once

#include "Biquad.h"
#include "FilterSettings.h"
#include "MovingAverage.h"

#include <vector>

// What is wrong with a filter's settings, if anything.
enum class FilterProblem {
    None,
    NoRate,        // a filter in Hz without a packet rate
    CutoffOutside, // low- or high-pass cut-off not inside (0, half the rate)
    BadMains,      // band-stop mains other than 50 or 60 Hz
    BadHarmonics,  // band-stop order outside 1 .. MaxHarmonics
    NothingBelowHalfRate, // band-stop whose every harmonic is at or above half the rate
    BadLength,     // moving average length outside 1 .. MaxLength
};

// A channel's view filter, run causally point by point in the order the
// points were appended. It starts at the first value as though that value
// had always been there (no transient from an imagined zero before it). A
// gap (a null point, or a value that is not a finite number) passes as it is
// and starts the filter afresh at the next value: the run after a gap does
// not depend on the run before it.
class ChannelFilter {
public:
    static constexpr int MaxHarmonics = 50;
    static constexpr int MaxLength = 100000;
    // The band-stop's stop band around each harmonic, -3 dB edge to edge.
    static constexpr double StopWidthHz = 4;

    static FilterProblem Check(const FilterSettings &filterSettings);
    // The harmonics of the mains frequency a band-stop removes: those below
    // half its rate.
    static std::vector<double> StopFrequencies(const FilterSettings &filterSettings);

    // A filterSettings that does not pass Check filters nothing.
    explicit ChannelFilter(const FilterSettings &filterSettings = {});

    const FilterSettings &Spec() const { return m_spec; }
    double Step(double x);
    // Forget the past: the next value starts the filter again.
    void Restart() { m_primed = false; }

private:
    FilterSettings m_spec;
    bool m_active = false;
    std::vector<Biquad> m_sections;
    MovingAverage m_average;
    bool m_averaging = false;
    bool m_primed = false;
};
