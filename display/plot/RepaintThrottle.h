#pragma once

#include <QtGlobal>

// Limits repaint requests to a frame rate. A change that comes sooner than one
// frame after the last request only leaves the plot marked as changed; the
// owner shows it with a timer at DueAt() so the last change is never lost.
class RepaintThrottle {
public:
    explicit RepaintThrottle(int framesPerSecond = 60) { SetFrameRate(framesPerSecond); }

    void SetFrameRate(int framesPerSecond);
    int FrameRate() const { return m_rate; }

    // A change at nowNs (a monotonic clock); true if a repaint is to be requested now.
    bool Change(qint64 nowNs);
    bool Pending() const { return m_pending; }
    qint64 DueAt() const { return m_lastNs + m_intervalNs; }
    // The owner painted (for whatever reason): nothing is pending any more.
    void Painted() { m_pending = false; }
    // The owner requests the pending repaint at nowNs.
    void Requested(qint64 nowNs);

private:
    int m_rate = 60;
    qint64 m_intervalNs = 1'000'000'000 / 60;
    qint64 m_lastNs = 0;
    bool m_requested = false; // a request has been made at m_lastNs
    bool m_pending = false;
};
