#pragma once

#include <QtGlobal>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

// The bounded buffer between the thread that receives (the producer) and the
// recording's writer thread (the consumer). It holds two halves of equal size:
// the producer copies into one while the writer drains the other, and Take
// swaps them. Pushing only copies under a short lock and never waits; a push
// that does not fit leaves the queue overflowed, and every later push fails,
// so memory stays bounded and the receiving thread is never held up by a slow
// disk. The halves are allocated once and only touched as they fill.
class RecordQueue {
public:
    static constexpr qsizetype DefaultCapacity = 64 * 1024 * 1024;

    // capacity: bytes held at most, both halves together.
    explicit RecordQueue(qsizetype capacity = DefaultCapacity);

    // Producer. False when the bytes do not fit or the queue is closed; the
    // bytes are then dropped and the queue reports Overflowed.
    bool Push(const void *data, qsizetype n);

    struct Batch {
        const char *data = nullptr;
        qsizetype size = 0;
        bool closed = false;     // no more bytes will come after these
        bool overflowed = false; // a push failed for want of room
    };
    // Consumer. Waits up to timeout for bytes (or less, once a good share of
    // a half has filled) and hands over what has been pushed since the last
    // Take. The batch stays valid until the next Take.
    Batch Take(std::chrono::milliseconds timeout);

    // Ends the stream: pushes fail from now on and Take returns at once.
    void Close();

    qsizetype Capacity() const { return 2 * m_half; }

private:
    const qsizetype m_half;
    std::unique_ptr<char[]> m_fill;  // the producer's half
    std::unique_ptr<char[]> m_drain; // the consumer's half
    std::mutex m_lock;
    std::condition_variable m_ready;
    qsizetype m_filled = 0;
    qsizetype m_wakeAt = 0; // a push that passes this wakes the consumer early
    bool m_woken = false;
    bool m_closed = false;
    bool m_overflowed = false;
};
