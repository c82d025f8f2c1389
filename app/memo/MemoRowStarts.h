#pragma once

#include "ArenaRegion.h"

#include <QtGlobal>

// The start offsets of the memo's rows, in order. Like MemoBuffer it is a block
// of the page arena that grows in place, so a memo of millions of rows adds a
// row without copying the others. The memo reserves room before it changes
// its bytes, so Replace never runs out of it.
class MemoRowStarts {
public:
    explicit MemoRowStarts(PageArena &arena = PageArena::Default());
    MemoRowStarts(const MemoRowStarts &) = delete;
    MemoRowStarts &operator=(const MemoRowStarts &) = delete;

    qint64 Size() const { return m_size; }
    qint64 operator[](qint64 i) const { return data()[i]; }
    const qint64 *begin() const { return data(); }
    const qint64 *end() const { return data() + m_size; }

    // Back to one row starting at 0, memory given back.
    void Reset();
    // Room for `rows` rows in all; false when the arena has none.
    bool Reserve(qint64 rows) { return m_region.Reserve(rows * qint64(sizeof(qint64))); }
    // Rows [first, first + count) become the n rows of `rows`.
    void Replace(qint64 first, qint64 count, const qint64 *rows, qint64 n);
    // Adds delta to the rows from `first` on.
    void Shift(qint64 first, qint64 delta);

private:
    qint64 *data() const { return reinterpret_cast<qint64 *>(m_region.Data()); }

    ArenaRegion m_region;
    qint64 m_size = 0;
};
