/*
 * Decides for each change whether a frame shows now or is left pending.
 */
#include "RepaintThrottle.h"

void RepaintThrottle::SetFrameRate(int framesPerSecond)
{
    m_rate = qBound(1, framesPerSecond, 1000);
    // Whole nanoseconds, rounded down: 60 gives 16666666.
    m_intervalNs = 1'000'000'000 / m_rate;
}

bool RepaintThrottle::Change(qint64 nowNs)
{
    if (!m_shown || nowNs - m_lastNs >= m_intervalNs) {
        m_shown = true;
        m_lastNs = nowNs;
        m_pending = false;
        return true;
    }
    m_pending = true;
    return false;
}
