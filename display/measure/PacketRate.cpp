/*
 * Add files each packet under the time slot of its read, and PerSecond walks the ring back from
 * the newest slot to derive a rate. Read times are expected to rise and to share one clock with
 * nowNs.
 */
#include "PacketRate.h"

#include <algorithm>

void PacketRate::Add(qint64 readTimeNs)
{
    ++m_total;
    const qint64 slot = readTimeNs / SlotNs;
    if (m_last < 0 || m_slots[m_last].slot != slot) {
        m_last = (m_last + 1) % Slots;
        m_slots[m_last] = Slot{slot, readTimeNs, m_total, 0};
    }
    Slot &s = m_slots[m_last];
    s.timeNs = readTimeNs;
    s.total = m_total;
    ++s.count;
}

double PacketRate::PerSecond(qint64 nowNs, qint64 windowNs) const
{
    windowNs = std::clamp<qint64>(windowNs, SlotNs, LongestWindowNs);
    if (m_last < 0)
        return 0;
    const Slot &newest = m_slots[m_last];
    const qint64 from = nowNs - windowNs;
    if (newest.timeNs <= from)
        return 0;
    // Walk back to the oldest slot inside the last second.
    const Slot *oldest = &newest;
    quint64 inWindow = newest.count;
    for (int k = 1; k < Slots; ++k) {
        const Slot &s = m_slots[(m_last - k + Slots) % Slots];
        // Stops at an unused slot, at one outside the window, or where slot numbers no longer fall
        // going back.
        if (s.slot < 0 || s.timeNs <= from || s.slot >= oldest->slot)
            break;
        oldest = &s;
        inWindow += s.count;
    }
    // The oldest slot's own packets only mark the start: totals 100 and 400 read 0.5 s apart give
    // 600 per second.
    if (newest.timeNs > oldest->timeNs)
        return double(newest.total - oldest->total) * 1e9 / double(newest.timeNs - oldest->timeNs);
    return double(inWindow) * 1e9 / double(windowNs);
}
