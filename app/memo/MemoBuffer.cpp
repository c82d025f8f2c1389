/*
 * Changes the memo's bytes through Replace, which Append calls with nothing removed at the end and
 * Assign reaches through Append after setting the size to zero.
 */
#include "MemoBuffer.h"

#include <cstring>

bool MemoBuffer::Assign(QByteArrayView bytes)
{
    const char *d = Data();
    // A view into this block is copied first, since releasing or overwriting the block would spoil
    // it.
    const bool own = !bytes.isEmpty() && bytes.data() >= d && bytes.data() < d + m_region.Capacity();
    if (own) {
        const QByteArray copy = bytes.toByteArray();
        return Assign(copy);
    }
    if (bytes.size() < m_region.Capacity() / 4)
        Release(); // a much smaller text gives the memory back
    if (!Reserve(bytes.size()))
        return false;
    m_size = 0;
    return Append(bytes);
}

bool MemoBuffer::Append(QByteArrayView bytes)
{
    return Replace(m_size, 0, bytes);
}

bool MemoBuffer::Replace(qint64 pos, qint64 removed, QByteArrayView inserted)
{
    // The buffer never moves, but bytes taken from itself would be overwritten.
    const char *d = Data();
    if (!inserted.isEmpty() && inserted.data() >= d && inserted.data() < d + m_region.Capacity()) {
        const QByteArray copy = inserted.toByteArray();
        return Replace(pos, removed, copy);
    }
    const qint64 size = m_size - removed + inserted.size();
    if (!Reserve(size))
        return false;
    m_region.WillWrite(pos);
    char *data = m_region.Data();
    // With size 10, pos 2, 3 bytes removed and 5 inserted, the tail of 5 moves from 5 to 7 and the
    // size becomes 12. The ranges may overlap, hence memmove.
    const qint64 tail = m_size - pos - removed;
    if (tail > 0 && removed != inserted.size())
        std::memmove(data + pos + inserted.size(), data + pos + removed, size_t(tail));
    if (!inserted.isEmpty())
        std::memcpy(data + pos, inserted.data(), size_t(inserted.size()));
    m_size = size;
    m_region.Written(m_size);
    return true;
}

void MemoBuffer::Release()
{
    m_region.Release();
    m_size = 0;
}
