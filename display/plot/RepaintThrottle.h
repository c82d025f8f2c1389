#pragma once

#include <QtGlobal>

// The frame rule for repaints: at most one frame in each 1/rate of a second.
// A change that comes sooner than one frame after the last shown one leaves a
// frame pending; its owner shows it at DueAt(), so the last change is never
// lost.
class RepaintThrottle {
public:
    explicit RepaintThrottle(int framesPerSecond = 60) { SetFrameRate(framesPerSecond); }

    void SetFrameRate(int framesPerSecond);
    int FrameRate() const { return m_rate; }

    // A change at nowNs (a monotonic clock); true if a frame is to be shown
    // now, false if it waits for DueAt().
    bool Change(qint64 nowNs);
    bool Pending() const { return m_pending; }
    qint64 DueAt() const { return m_lastNs + m_intervalNs; }

private:
    int m_rate = 60;
    qint64 m_intervalNs = 1'000'000'000 / 60;
    qint64 m_lastNs = 0;
    bool m_shown = false; // a frame has been shown at m_lastNs
    bool m_pending = false;
};
