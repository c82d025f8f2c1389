#pragma once

#include "TriggerSearch.h"
#include "TriggerSettings.h"

#include <optional>
#include <vector>

class PointStore;

// What a triggered view shows, frame by frame: the search brought up to the
// newest points, and the x range around the newest trigger.
//
// A trigger is taken only once the view around it can be shown whole: the
// search reads the points up to the newest x less the part of the span after
// the trigger, so a periodic signal shows the same complete picture in every
// frame rather than one that fills in from the left.
//
// Auto shows the newest trigger, and runs free (the newest points, as
// tracking would) when none arrives within a span. Normal shows the newest
// trigger and waits while there is none. Single takes the first trigger after
// it is armed and then captures: nothing more is searched until it is armed again.
class TriggerTracker {
public:
    enum class State { Waiting, Triggered, FreeRunning, Captured };

    // Searches from point index from on (clamped to the points held).
    void Arm(const TriggerCondition &condition, TriggerMode mode, qsizetype from);
    // A new condition or mode for an armed trigger: the search goes on from
    // where it is, disarmed; the trigger shown stays until a new one comes.
    void Change(const TriggerCondition &condition, TriggerMode mode);

    // The view's new Min for an x span of span with the trigger at position
    // (0 left edge .. 1 right edge) of it; none: the view stays as it is.
    std::optional<double> Advance(const PointStore &points, double span, double position);

    State CurrentState() const { return m_state; }
    TriggerMode Mode() const { return m_mode; }
    // The x of the trigger shown (or captured).
    std::optional<double> Shown() const { return m_shown; }
    // Triggers found since the trigger was armed.
    qint64 Found() const { return m_found; }
    const TriggerSearch &Search() const { return m_search; }

private:
    TriggerSearch m_search;
    TriggerMode m_mode = TriggerMode::Auto;
    State m_state = State::Waiting;
    std::optional<double> m_shown;
    std::optional<double> m_since; // x the free-running clock counts from
    qint64 m_found = 0;
    std::vector<TriggerHit> m_hits; // kept, so a frame allocates nothing
};
