#pragma once

#include <QtGlobal>
#include <optional>

// The time kept for each plotted x: seconds since the run's first packet.
// The acquisition keeps one for the live channels, a recording with time_s
// gives one to its review; restored points have none.
class XTimeline {
public:
    virtual ~XTimeline() = default;
    virtual std::optional<double> SecondsAt(quint64 x) const = 0;
};
