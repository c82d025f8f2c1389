#pragma once

#include <QByteArray>
#include <QByteArrayView>

// The memo's bytes, in one block that grows in place where the allocator can
// (a large block is remapped, not copied), so an append to a memo of any size
// costs only the bytes appended. QByteArray copies everything it holds each
// time it doubles, which stalls the echo for tens of milliseconds once the
// memo is large.
class MemoBuffer {
public:
    MemoBuffer() = default;
    ~MemoBuffer();
    MemoBuffer(const MemoBuffer &) = delete;
    MemoBuffer &operator=(const MemoBuffer &) = delete;

    const char *Data() const { return m_data; }
    qint64 Size() const { return m_size; }
    bool IsEmpty() const { return m_size == 0; }
    QByteArray Mid(qint64 pos, qint64 length) const { return QByteArray(m_data + pos, length); }
    QByteArray ToByteArray() const { return Mid(0, m_size); }

    void Assign(QByteArrayView bytes);
    void Append(QByteArrayView bytes);
    // At pos, `removed` bytes are replaced by `inserted`.
    void Replace(qint64 pos, qint64 removed, QByteArrayView inserted);
    // Empties the buffer and gives its memory back.
    void Release();

private:
    void reserve(qint64 capacity);

    char *m_data = nullptr;
    qint64 m_size = 0;
    qint64 m_capacity = 0;
};
