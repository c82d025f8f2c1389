#include "MemoBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

MemoBuffer::~MemoBuffer()
{
    std::free(m_data);
}

void MemoBuffer::reserve(qint64 capacity)
{
    if (capacity <= m_capacity)
        return;
    const qint64 grown = std::max({capacity, m_capacity + m_capacity / 2, qint64(4096)});
    void *data = std::realloc(m_data, size_t(grown));
    if (!data)
        throw std::bad_alloc();
    m_data = static_cast<char *>(data);
    m_capacity = grown;
}

void MemoBuffer::Assign(QByteArrayView bytes)
{
    if (bytes.size() < m_capacity / 4 && !(bytes.data() >= m_data && bytes.data() < m_data + m_capacity))
        Release(); // a much smaller text gives the memory back
    m_size = 0;
    Append(bytes);
}

void MemoBuffer::Append(QByteArrayView bytes)
{
    Replace(m_size, 0, bytes);
}

void MemoBuffer::Replace(qint64 pos, qint64 removed, QByteArrayView inserted)
{
    // Bytes taken from this buffer itself could move while it grows.
    if (!inserted.isEmpty() && inserted.data() >= m_data && inserted.data() < m_data + m_capacity) {
        const QByteArray copy = inserted.toByteArray();
        Replace(pos, removed, copy);
        return;
    }
    const qint64 size = m_size - removed + inserted.size();
    reserve(size);
    const qint64 tail = m_size - pos - removed;
    if (tail > 0 && removed != inserted.size())
        std::memmove(m_data + pos + inserted.size(), m_data + pos + removed, size_t(tail));
    if (!inserted.isEmpty())
        std::memcpy(m_data + pos, inserted.data(), size_t(inserted.size()));
    m_size = size;
}

void MemoBuffer::Release()
{
    std::free(m_data);
    m_data = nullptr;
    m_size = m_capacity = 0;
}
