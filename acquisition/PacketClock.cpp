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
    if (m_head > 0 && m_head >= m_marks.size() - m_head) {
        m_marks.erase(m_marks.begin(), m_marks.begin() + qsizetype(m_head));
        m_head = 0;
    }
    m_marks.push_back({m_received, bytes, readTimeNs});
    if (m_marks.size() - m_head > MaxMarks)
        ++m_head;
}

qint64 PacketClock::timed(qint64 bytes, qint64 readTimeNs)
{
    m_consumed += bytes;
    while (m_head < m_marks.size() && m_marks[m_head].end < m_consumed)
        ++m_head;
    qint64 t = readTimeNs;
    if (m_head < m_marks.size() && m_consumed > m_marks[m_head].end - m_marks[m_head].bytes) {
        const Mark &m = m_marks[m_head];
        // after >= 0, so adding a half rounds to the nearest nanosecond.
        t = m.readTimeNs - qint64(double(m.end - m_consumed) * m_byteNs + 0.5);
    } else {
        // Bytes no read announced: start counting again from what was read.
        m_marks.clear();
        m_head = 0;
        m_consumed = m_received;
    }
    return next(t);
}
