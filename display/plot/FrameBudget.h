#pragma once

#include <QtGlobal>
#include <deque>

// The frame rate a chart can afford: its paints of the last second may take
// a share of a core (its thread's CPU time). When they take more, the rate
// falls to what fits, though never below MinRate: there it stays however much
// a frame costs. When they take less it rises again, up to MaxRate.
class FrameBudget {
public:
    static constexpr int MaxRate = 60;
    static constexpr int MinRate = 20;
    static constexpr double Share = 0.15; // of a core

    // A paint that ended at nowNs (a monotonic clock) and took costNs of CPU time.
    void Painted(qint64 nowNs, qint64 costNs);
    int Rate() const { return m_rate; }

private:
    struct Paint {
        qint64 at, cost;
    };
    std::deque<Paint> m_paints; // of the last second
    qint64 m_cost = 0;          // theirs, summed
    int m_rate = MaxRate;
};
