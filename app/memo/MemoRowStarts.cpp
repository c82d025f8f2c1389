#include "MemoRowStarts.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

MemoRowStarts::MemoRowStarts()
{
    Reset();
}

MemoRowStarts::~MemoRowStarts()
{
    std::free(m_data);
}

void MemoRowStarts::reserve(qint64 capacity)
{
    if (capacity <= m_capacity)
        return;
    const qint64 grown = std::max({capacity, m_capacity + m_capacity / 2, qint64(512)});
    void *data = std::realloc(m_data, size_t(grown) * sizeof(qint64));
    if (!data)
        throw std::bad_alloc();
    m_data = static_cast<qint64 *>(data);
    m_capacity = grown;
}

void MemoRowStarts::Reset()
{
    std::free(m_data);
    m_data = nullptr;
    m_size = m_capacity = 0;
    reserve(1);
    m_data[0] = 0;
    m_size = 1;
}

void MemoRowStarts::Replace(qint64 first, qint64 count, const qint64 *rows, qint64 n)
{
    const qint64 size = m_size - count + n;
    reserve(size);
    const qint64 tail = m_size - first - count;
    if (tail > 0 && count != n)
        std::memmove(m_data + first + n, m_data + first + count, size_t(tail) * sizeof(qint64));
    if (n > 0)
        std::memcpy(m_data + first, rows, size_t(n) * sizeof(qint64));
    m_size = size;
}

void MemoRowStarts::Shift(qint64 first, qint64 delta)
{
    for (qint64 i = first; i < m_size; ++i)
        m_data[i] += delta;
}
