#include "RecordQueue.h"

#include <algorithm>
#include <cstring>

RecordQueue::RecordQueue(qsizetype capacity)
    : m_half(std::max<qsizetype>(capacity / 2, 1)),
      // new char[] leaves the bytes uninitialised: the pages are only taken
      // from the system as the recording fills them.
      m_fill(new char[std::size_t(m_half)]), m_drain(new char[std::size_t(m_half)]),
      m_wakeAt(std::max<qsizetype>(m_half / 8, 1))
{
}

bool RecordQueue::Push(const void *data, qsizetype n)
{
    bool wake = false;
    bool fits = false;
    {
        std::lock_guard guard(m_lock);
        if (m_closed || m_overflowed)
            return false;
        fits = n <= m_half - m_filled;
        if (!fits) {
            m_overflowed = true;
            wake = true;
        } else {
            std::memcpy(m_fill.get() + m_filled, data, std::size_t(n));
            m_filled += n;
            // One notification per half, not one per packet: waking the
            // writer costs a system call.
            if (!m_woken && m_filled >= m_wakeAt) {
                m_woken = true;
                wake = true;
            }
        }
    }
    if (wake)
        m_ready.notify_one();
    return fits;
}

RecordQueue::Batch RecordQueue::Take(std::chrono::milliseconds timeout)
{
    std::unique_lock guard(m_lock);
    m_ready.wait_for(guard, timeout,
                     [this] { return m_closed || m_overflowed || m_filled >= m_wakeAt; });
    std::swap(m_fill, m_drain);
    Batch b{m_drain.get(), m_filled, m_closed, m_overflowed};
    m_filled = 0;
    m_woken = false;
    return b;
}

void RecordQueue::Close()
{
    {
        std::lock_guard guard(m_lock);
        m_closed = true;
    }
    m_ready.notify_one();
}
