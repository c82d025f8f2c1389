#pragma once

#include <optional>

enum class TriggerSlope { Rising, Falling, Either };
enum class TriggerMode { Auto, Normal, Single };

// A chart's trigger, as plain values.
struct TriggerSettings {
    bool on = false;
    int source = 0;    // channel position
    double level = 0;  // in the channel's unit
    TriggerSlope slope = TriggerSlope::Rising;
    TriggerMode mode = TriggerMode::Auto;
    double position = 0.1; // of the trigger in the view, 0 (left edge) to 1
    // In the channel's unit; none: 1% of the view's y span when armed.
    std::optional<double> hysteresis;
    double holdoff = 0; // plotted packets after a trigger before the next may fire

    bool operator==(const TriggerSettings &) const = default;
};
