#pragma once

#include <QtGlobal>

// The start offsets of the memo's rows, in order. Like MemoBuffer it grows in
// place where the allocator can, so a memo of millions of rows adds a row
// without copying the others.
class MemoRowStarts {
public:
    MemoRowStarts();
    ~MemoRowStarts();
    MemoRowStarts(const MemoRowStarts &) = delete;
    MemoRowStarts &operator=(const MemoRowStarts &) = delete;

    qint64 Size() const { return m_size; }
    qint64 operator[](qint64 i) const { return m_data[i]; }
    const qint64 *begin() const { return m_data; }
    const qint64 *end() const { return m_data + m_size; }

    // Back to one row starting at 0, memory given back.
    void Reset();
    // Rows [first, first + count) become the n rows of `rows`.
    void Replace(qint64 first, qint64 count, const qint64 *rows, qint64 n);
    // Adds delta to the rows from `first` on.
    void Shift(qint64 first, qint64 delta);

private:
    void reserve(qint64 capacity);

    qint64 *m_data = nullptr;
    qint64 m_size = 0;
    qint64 m_capacity = 0;
};
