#pragma once

#include "TriggerSettings.h"

#include <QtGlobal>
#include <limits>
#include <vector>

class PointStore;

// One trigger: where the signal crossed the level, x interpolated between the
// two points on either side of it, and the index of the point after it.
struct TriggerHit {
    double x = 0;
    qsizetype index = 0;
    bool rising = true;
    bool operator==(const TriggerHit &) const = default;
};

// What fires a trigger, in the history's own values (volts).
struct TriggerCondition {
    double level = 0;
    double hysteresis = 0; // >= 0
    TriggerSlope slope = TriggerSlope::Rising;
    double holdoff = 0;    // in x after a trigger before the next may fire
};

// Finds the triggers in a channel's points, in append order, one stretch at a
// time as the points arrive.
//
// A rising edge is armed by a point below level - hysteresis and fires at the
// first point at or above the level after it; a falling edge is armed above
// level + hysteresis and fires at or below the level. Noise smaller than the
// hysteresis therefore fires once per edge. An edge within the holdoff after
// the last trigger disarms without firing. A gap in the trace (a null point, a
// value that is not finite, x that does not increase) disarms both.
//
// Scan skips every block of points whose y range (the point store's block
// index) holds no value that could change that state, so a stretch costs in
// proportion to its blocks and the few around its edges, not to its points.
class TriggerSearch {
public:
    explicit TriggerSearch(const TriggerCondition &condition = {}) : m_c(condition) {}

    const TriggerCondition &Condition() const { return m_c; }
    // Starts afresh (disarmed, no holdoff) at point index from.
    void Restart(qsizetype from);
    // The index the next Scan starts at.
    qsizetype Next() const { return m_next; }

    // Runs the points [Next(), end) through, appending the triggers among them
    // to found. end is clamped to the store's count.
    void Scan(const PointStore &points, qsizetype end, std::vector<TriggerHit> &found);
    // The same, reading every point: what Scan must agree with.
    void ScanEvery(const PointStore &points, qsizetype end, std::vector<TriggerHit> &found);

private:
    // The state-changing rule for one point; prev is the point before it in
    // the same piece (valid whenever an edge is armed).
    void step(double x, double y, qsizetype i, double px, double py, std::vector<TriggerHit> &found);
    void disarm() { m_armedLow = m_armedHigh = false; }
    // Whether a block with this y range may hold a point that changes the state.
    bool mayChange(double lo, double hi) const;
    // Runs points [a, b) of the piece that starts at pieceFirst through, one by one.
    void stepPoints(const PointStore &points, qsizetype a, qsizetype b, qsizetype pieceFirst,
                    std::vector<TriggerHit> &found);
    // Scan or ScanEvery over every piece that [Next(), end) reaches.
    template <typename PieceScan>
    void eachPiece(const PointStore &points, qsizetype end, PieceScan scan);

    TriggerCondition m_c;
    qsizetype m_next = 0;
    bool m_armedLow = false;  // a rising edge may fire
    bool m_armedHigh = false; // a falling edge may fire
    double m_lastFire = -std::numeric_limits<double>::infinity();
};
