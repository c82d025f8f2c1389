#pragma once

#include <QtGlobal>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

// The bounded buffer between the thread that receives (the one producer) and
// the recording's writer thread (the one consumer): a ring of bytes. A push
// copies its bytes in and publishes them with one atomic store; it takes no
// lock and never waits. A push that does not fit leaves the queue overflowed
// and every later push fails, so memory stays bounded and a slow disk never
// holds up the receiving thread. The ring is mapped once, in huge pages where
// the system has them, and its pages are only taken from the system as the
// recording reaches them: a few faults for the whole ring, not one per 4 kB.
class RecordQueue {
public:
    static constexpr qsizetype DefaultCapacity = 64 * 1024 * 1024;

    // capacity: bytes held at most, rounded down to a whole number of units,
    // so that a producer that pushes unit bytes at a time never sees its
    // pushes split at the ring's end.
    explicit RecordQueue(qsizetype capacity = DefaultCapacity, qsizetype unit = 1);
    ~RecordQueue();
    RecordQueue(const RecordQueue &) = delete;
    RecordQueue &operator=(const RecordQueue &) = delete;

    // Producer. False when the bytes do not fit or the queue is closed; the
    // bytes are then dropped and, if they did not fit, the queue overflows.
    bool Push(const void *data, qsizetype n);

    struct Batch {
        const char *data = nullptr;
        qsizetype size = 0;
        bool closed = false;     // nothing comes after these bytes
        bool overflowed = false; // after these bytes a push failed for want of room
    };
    // Consumer. Hands back the previous batch's room and waits up to timeout
    // (less once a good share of the ring has filled, or at a close) for
    // bytes. A batch is one run of the ring of at most maxBytes (a whole
    // number of the producer's units, so that they are never split); one
    // that ends before what is there is followed at once by the rest. Valid
    // until the next Take.
    Batch Take(std::chrono::milliseconds timeout, qsizetype maxBytes);

    // Ends the stream, from either side: pushes fail from now on and Take
    // returns at once.
    void Close();

    qsizetype Capacity() const { return m_capacity; }
    // Bytes pushed and not yet handed back by the consumer; from any thread.
    qsizetype Filled() const { return qsizetype(filled()); }
    bool Closed() const { return m_closed.load(std::memory_order_acquire); }
    bool Overflowed() const { return m_overflowed.load(std::memory_order_acquire); }

private:
    quint64 filled() const;

    const qsizetype m_capacity;
    const qsizetype m_wakeAt; // a push that fills the ring past this wakes the consumer
    std::size_t m_mapped = 0;
    char *m_map = nullptr;  // the mapping, a huge page longer than the ring
    char *m_ring = nullptr; // where the ring starts in it
    // Bytes pushed and taken since the start; each side writes its own.
    alignas(64) std::atomic<quint64> m_head = 0;
    qsizetype m_headAt = 0;  // the producer's place in the ring
    alignas(64) std::atomic<quint64> m_tail = 0;
    qsizetype m_handedOut = 0; // the consumer's last batch, not yet given back
    bool m_cutShort = false;   // the consumer's last batch left bytes behind
    alignas(64) std::atomic<bool> m_closed = false;
    std::atomic<bool> m_overflowed = false;
    // Only for the consumer's sleep.
    std::mutex m_sleep;
    std::condition_variable m_wake;
};
