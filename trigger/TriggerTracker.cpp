/*
 * Turns plotted points into the left edge of a triggered view. Arm or Change sets up the search,
 * then Advance, run once per frame, scans the points whose view is already whole and updates the
 * state. Between frames, the search position, the trigger shown and the free-run clock carry over.
 */
#include "TriggerTracker.h"

#include "PointStore.h"

#include <algorithm>

void TriggerTracker::Arm(const TriggerCondition &condition, TriggerMode mode, qsizetype from)
{
    m_search = TriggerSearch(condition);
    m_search.Restart(from);
    m_mode = mode;
    m_state = State::Waiting;
    m_shown.reset();
    m_since.reset();
    m_found = 0;
}

void TriggerTracker::Change(const TriggerCondition &condition, TriggerMode mode)
{
    // Read before the search is replaced, so points already scanned aren't searched again.
    const qsizetype next = m_search.Next();
    m_search = TriggerSearch(condition);
    m_search.Restart(next);
    m_mode = mode;
    // Left in Captured, Advance would return early and never search again.
    if (m_state == State::Captured && mode != TriggerMode::Single)
        m_state = m_shown ? State::Triggered : State::Waiting;
}

std::optional<double> TriggerTracker::Advance(const PointStore &points, double span, double position)
{
    position = std::clamp(position, 0.0, 1.0);
    const auto around = [&](double x) { return std::optional<double>(x - position * span); };
    if (m_state == State::Captured)
        return around(*m_shown);
    const qsizetype n = points.Count();
    if (n < m_search.Next()) {
        // The channel was cleared: search what it holds now from its start.
        m_search.Restart(0);
        m_since.reset();
    }
    if (n == 0)
        return std::nullopt;

    // Only triggers whose view is whole: the points up to the frontier.
    const double newest = points.X(n - 1);
    // With newest 100, span 10 and position 0.1 this is 91: a trigger there shows 90 to 100.
    const double frontier = newest - (1 - position) * span;
    qsizetype end = n;
    const std::vector<PointPiece> &pieces = points.Pieces();
    if (!pieces.empty() && pieces.back().last == n - 1) {
        const PointPiece &last = pieces.back();
        end = points.LowerBound(last.first, last.last, frontier);
        // The end is exclusive, so a point exactly on the frontier is stepped past to be included.
        if (end <= last.last && points.X(end) <= frontier)
            ++end;
    }
    if (!m_since)
        m_since = frontier;

    m_hits.clear();
    m_search.Scan(points, end, m_hits);
    if (!m_hits.empty()) {
        if (m_mode == TriggerMode::Single) {
            m_found = 1;
            m_shown = m_hits.front().x;
            m_state = State::Captured;
            return around(*m_shown);
        }
        m_found += qint64(m_hits.size());
        m_shown = m_hits.back().x;
        m_since = m_shown;
    }
    // With the last trigger at 91 and span 10, free running starts once the frontier passes 101.
    if (m_mode == TriggerMode::Auto && frontier - *m_since > span) {
        m_state = State::FreeRunning;
        return std::optional<double>(newest - span);
    }
    if (m_shown) {
        m_state = State::Triggered;
        return around(*m_shown);
    }
    m_state = State::Waiting;
    return std::nullopt;
}
