/*
 * Keeps batches in a deque in sending order, with an index that parts those handed over from those
 * still waiting. Bytes are freed only from the front.
 */
#include "PublishQueue.h"

bool PublishQueue::Push(QByteArray payload, quint64 packetCount)
{
    // An exact fit is accepted: with 90 of 100 bytes used, 10 more go in and 11 are refused.
    if (m_bytes + payload.size() > m_maxBytes) {
        ++m_droppedBatches;
        m_droppedPackets += packetCount;
        return false;
    }
    m_bytes += payload.size();
    m_entries.push_back({std::move(payload)});
    return true;
}

const QByteArray *PublishQueue::NextUnsent()
{
    while (m_nextUnsent < m_entries.size()
           && (m_entries[m_nextUnsent].mid >= 0 || m_entries[m_nextUnsent].done))
        ++m_nextUnsent;
    return m_nextUnsent < m_entries.size() ? &m_entries[m_nextUnsent].payload : nullptr;
}

void PublishQueue::MarkSent(int mid)
{
    if (NextUnsent() == nullptr)
        return;
    m_entries[m_nextUnsent].mid = mid;
    ++m_nextUnsent;
    ++m_inFlight;
}

void PublishQueue::Done(int mid)
{
    // Acknowledgements come nearly in order: the search ends near the front.
    for (std::size_t i = 0; i < m_nextUnsent && i < m_entries.size(); ++i) {
        Entry &e = m_entries[i];
        if (e.mid == mid && !e.done) {
            e.done = true;
            --m_inFlight;
            ++m_doneBatches;
            break;
        }
    }
    // A batch finished out of order keeps its bytes until the older ones are through.
    while (!m_entries.empty() && m_entries.front().done) {
        m_bytes -= m_entries.front().payload.size();
        m_entries.pop_front();
        // Removing the front shifts every entry down one, and the index must follow.
        if (m_nextUnsent > 0)
            --m_nextUnsent;
    }
}

void PublishQueue::ResendUnfinished()
{
    for (Entry &e : m_entries)
        if (!e.done && e.mid >= 0)
            e.mid = -1;
    m_inFlight = 0;
    m_nextUnsent = 0;
}
