#pragma once

#include "ArenaRegion.h"

#include <QByteArray>
#include <QByteArrayView>

// The memo's bytes, in one block of the page arena that grows in place, so an
// append to a memo of any size costs only the bytes appended, and a memo that
// outgrows RAM lives in the arena's file instead of ending the process (the
// bytes below the end are sealed as they settle).
// A change that needs more room than the arena has is refused whole.
class MemoBuffer {
public:
    explicit MemoBuffer(PageArena &arena = PageArena::Default()) : m_region(arena) {}
    MemoBuffer(const MemoBuffer &) = delete;
    MemoBuffer &operator=(const MemoBuffer &) = delete;

    const char *Data() const { return m_region.Data(); }
    qint64 Size() const { return m_size; }
    bool IsEmpty() const { return m_size == 0; }
    QByteArray Mid(qint64 pos, qint64 length) const { return QByteArray(Data() + pos, length); }
    QByteArray ToByteArray() const { return Mid(0, m_size); }

    // Room for `size` bytes in all; false when the arena has none.
    bool Reserve(qint64 size) { return m_region.Reserve(size); }
    // Each returns false, changing nothing, when there is no room.
    bool Assign(QByteArrayView bytes);
    bool Append(QByteArrayView bytes);
    // At pos, `removed` bytes are replaced by `inserted`.
    bool Replace(qint64 pos, qint64 removed, QByteArrayView inserted);
    // Empties the buffer and gives its memory back.
    void Release();

private:
    ArenaRegion m_region;
    qint64 m_size = 0;
};
