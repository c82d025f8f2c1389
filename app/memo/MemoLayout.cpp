#include "MemoLayout.h"

#include "MemoBreaks.h"

#include <algorithm>

MemoLayout::MemoLayout(const MemoBuffer &bytes) : m_bytes(bytes) {}

void MemoLayout::SetAdvances(const MemoAdvances &advances)
{
    m_advances = advances;
    Relayout();
}

void MemoLayout::SetWidth(qreal width)
{
    m_width = width;
    Relayout();
}

void MemoLayout::Relayout()
{
    m_rows.Reset();
    rewrapFrom(0, 0, 1, 0);
}

MemoLayout::Wrap MemoLayout::wrapRow(qint64 start) const
{
    const char *d = m_bytes.Data();
    const qint64 n = m_bytes.Size();
    qreal x = 0;
    qint64 wordStart = -1; // where the row may end: just after its last space
    for (qint64 i = start; i < n; ++i) {
        const char b = d[i];
        if (b == '\n')
            return {i + 1, i};
        if (b == '\r') {
            // A CR at the very end may yet become CR LF.
            if (i + 1 == n)
                return {n, n};
            return {d[i + 1] == '\n' ? i + 2 : i + 1, i + 1};
        }
        const qreal advance = m_advances[uchar(b)];
        if (x + advance > m_width && i > start) {
            // A space that does not fit hangs here. Whether a row follows it
            // depends on whether any byte comes after, so that byte (or the
            // end of the text) was looked at too.
            if (b == ' ')
                return {i + 1, i + 1};
            return {wordStart > start ? wordStart : i, i};
        }
        x += advance;
        if (b == ' ')
            wordStart = i + 1;
    }
    return {n, n};
}

void MemoLayout::rewrapFrom(qint64 first, qint64 converge, qint64 oldIndex, qint64 delta)
{
    const char *d = m_bytes.Data();
    const qint64 n = m_bytes.Size();
    m_fresh.clear();
    qint64 start = m_rows[first];
    qint64 old = oldIndex;
    for (;;) {
        const Wrap w = wrapRow(start);
        // The last row: it runs to the end, unless it ends in a final break,
        // after which comes one empty row.
        if (w.next >= n && !(n > start && IsBreakByte(d[n - 1]))) {
            old = m_rows.Size(); // no old row is left to meet
            break;
        }
        start = w.next;
        if (start >= converge) {
            while (old < m_rows.Size() && m_rows[old] + delta < start)
                ++old;
            if (old < m_rows.Size() && m_rows[old] + delta == start)
                break; // from here on the old rows hold, shifted
        }
        m_fresh.push_back(start);
    }
    if (delta != 0)
        m_rows.Shift(old, delta);
    m_rows.Replace(first + 1, old - (first + 1), m_fresh.data(), qint64(m_fresh.size()));
}

void MemoLayout::Update(qint64 pos, qint64 removed, qint64 inserted)
{
    // Old row starts up to pos are still offsets of the same bytes. Go back to
    // the first row whose wrap looked at pos or beyond; two clean rows before
    // it make sure the rows before them are untouched.
    const qint64 k = RowOf(pos);
    qint64 first = k;
    while (first > 0) {
        if (wrapRow(m_rows[first - 1]).examined >= pos) {
            --first;
            continue;
        }
        if (first > 1 && wrapRow(m_rows[first - 2]).examined >= pos) {
            first -= 2;
            continue;
        }
        break;
    }
    const qint64 oldIndex = std::upper_bound(m_rows.begin(), m_rows.end(), pos + removed - 1) - m_rows.begin();
    rewrapFrom(first, pos + inserted, std::max(oldIndex, first + 1), inserted - removed);
}

qint64 MemoLayout::RowNext(qint64 row) const
{
    return row + 1 < RowCount() ? m_rows[row + 1] : m_bytes.Size();
}

qint64 MemoLayout::RowTextEnd(qint64 row) const
{
    const qint64 next = RowNext(row);
    const qint64 start = RowStart(row);
    const int brk = BreakLengthBefore(m_bytes.Data(), next);
    return std::max(start, next - brk);
}

qint64 MemoLayout::RowOf(qint64 pos) const
{
    const auto it = std::upper_bound(m_rows.begin(), m_rows.end(), pos);
    return std::max<qint64>(0, (it - m_rows.begin()) - 1);
}

qreal MemoLayout::XOf(qint64 row, qint64 pos) const
{
    const char *d = m_bytes.Data();
    const qint64 end = std::min(pos, RowTextEnd(row));
    qreal x = 0;
    for (qint64 i = RowStart(row); i < end; ++i)
        x += m_advances[uchar(d[i])];
    return x;
}

qint64 MemoLayout::PositionAt(qint64 row, qreal x) const
{
    const char *d = m_bytes.Data();
    const qint64 end = RowTextEnd(row);
    // A wrapped row's last position is the next row's start, so stop before
    // it unless the row ends in a break (the caret then sits before the break).
    const qint64 last = RowEndsInBreak(row) || row + 1 == RowCount() ? end : std::max(RowStart(row), end - 1);
    qreal pen = 0;
    for (qint64 i = RowStart(row); i < last; ++i) {
        const qreal advance = m_advances[uchar(d[i])];
        if (x < pen + advance / 2)
            return i;
        pen += advance;
    }
    return last;
}
