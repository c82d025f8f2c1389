#include "MemoRowStarts.h"

#include <cstring>
#include <new>

MemoRowStarts::MemoRowStarts(PageArena &arena)
    : m_region(arena)
{
    Reset();
}

void MemoRowStarts::Reset()
{
    m_region.Release();
    // One page of the budget: there is always room for it unless the
    // process has no memory at all.
    if (!Reserve(1))
        throw std::bad_alloc();
    data()[0] = 0;
    m_size = 1;
}

void MemoRowStarts::Replace(qint64 first, qint64 count, const qint64 *rows, qint64 n)
{
    const qint64 size = m_size - count + n;
    if (!Reserve(size))
        throw std::bad_alloc(); // the memo reserves before it changes: never reached
    m_region.WillWrite(first * qint64(sizeof(qint64)));
    qint64 *d = data();
    const qint64 tail = m_size - first - count;
    if (tail > 0 && count != n)
        std::memmove(d + first + n, d + first + count, size_t(tail) * sizeof(qint64));
    if (n > 0)
        std::memcpy(d + first, rows, size_t(n) * sizeof(qint64));
    m_size = size;
    m_region.Written(m_size * qint64(sizeof(qint64)));
}

void MemoRowStarts::Shift(qint64 first, qint64 delta)
{
    if (first >= m_size || delta == 0)
        return;
    m_region.WillWrite(first * qint64(sizeof(qint64)));
    qint64 *d = data();
    for (qint64 i = first; i < m_size; ++i)
        d[i] += delta;
}
