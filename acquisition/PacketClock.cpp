#include "PacketClock.h"

#include <cmath>

namespace {

// Chunks kept for bytes not yet handed out; a framer holds at most a few.
constexpr size_t MaxMarks = 4096;

} // namespace

void PacketClock::SetLine(double bitsPerCharacter, qint64 bitRate)
{
    m_byteNs = bitRate > 0 ? bitsPerCharacter * 1e9 / double(bitRate) : 0.0;
}

void PacketClock::Read(qint64 bytes, qint64 readTimeNs)
{
    if (bytes <= 0)
        return;
    m_received += bytes;
    m_marks.push_back({m_received, bytes, readTimeNs});
    if (m_marks.size() > MaxMarks)
        m_marks.pop_front();
}

qint64 PacketClock::timed(qint64 bytes, qint64 readTimeNs)
{
    m_consumed += bytes;
    while (!m_marks.empty() && m_marks.front().end < m_consumed)
        m_marks.pop_front();
    qint64 t = readTimeNs;
    if (!m_marks.empty() && m_consumed > m_marks.front().end - m_marks.front().bytes) {
        const Mark &m = m_marks.front();
        // after >= 0, so adding a half rounds to the nearest nanosecond.
        t = m.readTimeNs - qint64(double(m.end - m_consumed) * m_byteNs + 0.5);
    } else {
        // Bytes no read announced: start counting again from what was read.
        m_marks.clear();
        m_consumed = m_received;
    }
    return next(t);
}
