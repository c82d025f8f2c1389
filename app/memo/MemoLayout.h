#pragma once

#include "MemoAdvances.h"
#include "MemoBuffer.h"
#include "MemoRowStarts.h"

#include <vector>

// The memo's rows: its bytes cut at line breaks and wrapped greedily at word
// boundaries (after a space) to a width, or anywhere inside a word that is
// wider than a row. A space that does not fit hangs at the end of its row.
//
// Rows are kept as their start offsets. A row's wrap depends only on where it
// starts and on the bytes from there to the first byte that does not fit, so
// after a change only the rows that looked at the changed bytes are wrapped
// again, onward until a new row starts where an old one did; appending to
// the end costs time in proportion to the bytes appended.
class MemoLayout {
public:
    // The layout reads the bytes it lays out; they must outlive it.
    explicit MemoLayout(const MemoBuffer &bytes);

    // Both re-wrap the whole text.
    void SetAdvances(const MemoAdvances &advances);
    void SetWidth(qreal width);
    void Relayout();

    // Call after the bytes changed: at pos, `removed` bytes were replaced by
    // `inserted` bytes.
    void Update(qint64 pos, qint64 removed, qint64 inserted);

    qreal Width() const { return m_width; }
    const MemoAdvances &Advances() const { return m_advances; }

    // There is always at least one row; after a final break the last row is
    // empty and starts at the end.
    qint64 RowCount() const { return m_rows.Size(); }
    // Room for `rows` rows in all, taken before the bytes change so that the
    // layout of the change cannot run out of it; false when there is none.
    bool ReserveRows(qint64 rows) { return m_rows.Reserve(rows); }
    qint64 RowStart(qint64 row) const { return m_rows[row]; }
    // Start of the next row, or the end of the text for the last row.
    qint64 RowNext(qint64 row) const;
    // End of the row's visible text: before its line break, if it has one.
    qint64 RowTextEnd(qint64 row) const;
    bool RowEndsInBreak(qint64 row) const { return RowTextEnd(row) != RowNext(row); }

    // The row holding pos: the last row starting at or before it.
    qint64 RowOf(qint64 pos) const;
    // Pen position of pos within its row (or within `row`, which must hold it).
    qreal XOf(qint64 row, qint64 pos) const;
    // The caret position in row nearest to x.
    qint64 PositionAt(qint64 row, qreal x) const;

private:
    struct Wrap {
        qint64 next;     // start of the following row
        qint64 examined; // last offset whose byte decided it; the size if it ran to the end
    };
    Wrap wrapRow(qint64 start) const;
    // Re-wraps from row `first` until a new row start meets an old one at or
    // after `converge` (new offsets); old rows from `oldIndex` on are shifted
    // by delta to compare and to keep.
    void rewrapFrom(qint64 first, qint64 converge, qint64 oldIndex, qint64 delta);

    const MemoBuffer &m_bytes;
    MemoAdvances m_advances = MemoAdvances::Uniform(1);
    qreal m_width = 1;
    MemoRowStarts m_rows;
    std::vector<qint64> m_fresh; // scratch for rewrapFrom, kept to avoid reallocating
};
