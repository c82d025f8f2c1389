#include "RecordQueue.h"

#include <algorithm>
#include <cstring>

RecordQueue::RecordQueue(qsizetype capacity, qsizetype unit)
    : m_capacity(std::max<qsizetype>(capacity / std::max<qsizetype>(unit, 1), 1) * std::max<qsizetype>(unit, 1)),
      m_wakeAt(std::max<qsizetype>(m_capacity / 16, 1)),
      // new char[] leaves the bytes uninitialised: the pages are only taken
      // from the system as the recording fills them.
      m_ring(new char[std::size_t(m_capacity)])
{
}

bool RecordQueue::Push(const void *data, qsizetype n)
{
    if (m_closed.load(std::memory_order_relaxed) || m_overflowed.load(std::memory_order_relaxed))
        return false;
    const quint64 head = m_head.load(std::memory_order_relaxed);
    // The consumer writes m_tail a few times a second, so reading it is cheap.
    const quint64 before = head - m_tail.load(std::memory_order_acquire);
    if (quint64(n) > quint64(m_capacity) - before) {
        m_overflowed.store(true, std::memory_order_release);
        m_wake.notify_one();
        return false;
    }
    const qsizetype first = std::min(n, m_capacity - m_headAt);
    std::memcpy(m_ring.get() + m_headAt, data, std::size_t(first));
    std::memcpy(m_ring.get(), static_cast<const char *>(data) + first, std::size_t(n - first));
    m_headAt += n;
    if (m_headAt >= m_capacity)
        m_headAt -= m_capacity;
    m_head.store(head + quint64(n), std::memory_order_release);
    // One wake-up when the ring passes its mark, not one per push: waking
    // the writer costs a system call. A wake-up that comes just before the
    // writer sleeps is lost; its timeout bounds the delay.
    if (before < quint64(m_wakeAt) && before + quint64(n) >= quint64(m_wakeAt))
        m_wake.notify_one();
    return true;
}

quint64 RecordQueue::filled() const
{
    return m_head.load(std::memory_order_acquire) - m_tail.load(std::memory_order_relaxed);
}

RecordQueue::Batch RecordQueue::Take(std::chrono::milliseconds timeout)
{
    const quint64 tail = m_tail.load(std::memory_order_relaxed) + quint64(m_handedOut);
    m_tail.store(tail, std::memory_order_release);
    m_handedOut = 0;
    const qsizetype at = qsizetype(tail % quint64(m_capacity));
    // A batch that ended at the ring's end is followed at once by the rest.
    if (at != 0 || filled() == 0) {
        std::unique_lock guard(m_sleep);
        m_wake.wait_for(guard, timeout, [this] {
            return m_closed.load(std::memory_order_acquire) || m_overflowed.load(std::memory_order_acquire)
                || filled() >= quint64(m_wakeAt);
        });
    }
    // The flags first: what was pushed before them is then in m_head.
    const bool closed = m_closed.load(std::memory_order_acquire);
    const bool overflowed = m_overflowed.load(std::memory_order_acquire);
    const quint64 avail = m_head.load(std::memory_order_acquire) - tail;
    const qsizetype size = qsizetype(std::min<quint64>(avail, quint64(m_capacity - at)));
    m_handedOut = size;
    const bool all = quint64(size) == avail;
    return Batch{m_ring.get() + at, size, closed && all, overflowed && all};
}

void RecordQueue::Close()
{
    {
        // Under the sleep lock, so that a consumer about to sleep sees it.
        std::lock_guard guard(m_sleep);
        m_closed.store(true, std::memory_order_release);
    }
    m_wake.notify_one();
}
