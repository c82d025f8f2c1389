#pragma once

// What a channel's view filter is, as plain values. None leaves the channel
// as it was recorded.
enum class FilterKind { None, LowPass, HighPass, BandStop, MovingAverage };

struct FilterSettings {
    FilterKind kind = FilterKind::None;
    double cutoffHz = 0; // low- and high-pass
    int mainsHz = 50;    // band-stop: 50 or 60
    int harmonics = 1;   // band-stop: the highest harmonic removed, 1 the mains frequency alone
    int length = 1;      // moving average: points averaged
    double rateHz = 0;   // packet rate the cut-offs are designed for

    bool operator==(const FilterSettings &) const = default;
};
