#include "RecordQueue.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <sys/mman.h>

namespace {

constexpr std::size_t HugePage = 2 * 1024 * 1024;

} // namespace

RecordQueue::RecordQueue(qsizetype capacity, qsizetype unit)
    : m_capacity(std::max<qsizetype>(capacity / std::max<qsizetype>(unit, 1), 1) * std::max<qsizetype>(unit, 1)),
      m_wakeAt(std::max<qsizetype>(m_capacity / 16, 1)),
      m_mapped((std::size_t(m_capacity) + HugePage - 1) / HugePage * HugePage)
{
    // One huge page more than needed, so the ring can start on a huge page.
    void *map = ::mmap(nullptr, m_mapped + HugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED)
        throw std::bad_alloc();
    m_map = static_cast<char *>(map);
    m_ring = m_map + (HugePage - reinterpret_cast<std::uintptr_t>(m_map) % HugePage) % HugePage;
    ::madvise(m_ring, m_mapped, MADV_HUGEPAGE); // a hint; small pages where it is refused
}

RecordQueue::~RecordQueue()
{
    ::munmap(m_map, m_mapped + HugePage);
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
    std::memcpy(m_ring + m_headAt, data, std::size_t(first));
    std::memcpy(m_ring, static_cast<const char *>(data) + first, std::size_t(n - first));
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

RecordQueue::Batch RecordQueue::Take(std::chrono::milliseconds timeout, qsizetype maxBytes)
{
    const quint64 tail = m_tail.load(std::memory_order_relaxed) + quint64(m_handedOut);
    m_tail.store(tail, std::memory_order_release);
    m_handedOut = 0;
    const qsizetype at = qsizetype(tail % quint64(m_capacity));
    // A batch cut short, by the ring's end or by maxBytes, is followed at
    // once by the rest.
    if (!m_cutShort || filled() == 0) {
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
    const qsizetype size = qsizetype(std::min<quint64>({avail, quint64(m_capacity - at), quint64(std::max<qsizetype>(maxBytes, 1))}));
    m_handedOut = size;
    const bool all = quint64(size) == avail;
    m_cutShort = !all;
    return Batch{m_ring + at, size, closed && all, overflowed && all};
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
