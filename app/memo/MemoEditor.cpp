/*
 * Turns caret moves, typing and deletion into changes of the memo's bytes, and keeps the row
 * layout, the selection and the undo history in step with them. User edits go through edit(),
 * which records them; Append, Undo and Redo call replace() directly and push no step. The
 * selection is the span between anchor and caret, and the two coincide when nothing is selected.
 * Positions are byte offsets, and a CR LF counts as one step, so the caret is kept from resting
 * inside it.
 */
#include "MemoEditor.h"

#include "MemoBreaks.h"
#include "TextBytes.h"

#include <limits>

namespace {

enum class Kind { Space, Break, Word };

// Tabs and punctuation count as word bytes too.
Kind kindOf(char b)
{
    if (b == ' ')
        return Kind::Space;
    return IsBreakByte(b) ? Kind::Break : Kind::Word;
}

// Rows a text of n bytes may add: at most one a byte. Beyond a few thousand
// bytes that bound would reserve far more than any real text needs, so a
// large text is given one row per eight bytes and the layout grows further
// on its own if it must.
qint64 rowsFor(qint64 n)
{
    // 4096 bytes give 4097 rows, 8000 give 4097 + 1000 = 5097.
    return n <= 4096 ? n + 1 : 4097 + n / 8;
}

} // namespace

// Keeps the text only up to its first zero byte. The old history is dropped because its positions
// belong to the old text.
bool MemoEditor::SetText(const QByteArray &bytes)
{
    QByteArrayView text(bytes);
    const qsizetype zero = text.indexOf('\0');
    if (zero >= 0)
        text = text.first(zero);
    if (!m_layout.ReserveRows(rowsFor(text.size())) || !m_bytes.Assign(text))
        return false;
    m_undo.Clear();
    m_caret = m_anchor = 0;
    m_column = -1;
    m_layout.Relayout();
    return true;
}

// Appended text never enters the undo history, and the caret stays where it was but for a step out
// of a CR LF.
bool MemoEditor::Append(QByteArrayView bytes)
{
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes = bytes.first(zero);
    if (bytes.isEmpty())
        return true;
    const qint64 pos = m_bytes.Size();
    if (!replace(pos, 0, bytes))
        return false;
    // A CR at the old end may have become the start of a CR LF.
    m_caret = outOfCrLf(m_caret);
    m_anchor = outOfCrLf(m_anchor);
    return true;
}

void MemoEditor::Clear()
{
    SetText(QByteArray());
    m_bytes.Release();
}

QByteArray MemoEditor::SelectedBytes() const
{
    return m_bytes.Mid(SelectionStart(), SelectionEnd() - SelectionStart());
}

qint64 MemoEditor::outOfCrLf(qint64 pos) const
{
    return InsideCrLf(m_bytes.Data(), m_bytes.Size(), pos) ? pos + 1 : pos;
}

// A caret kept in the history was valid for the bytes of its time; appends
// since then may have put an LF after a CR it stood behind.
qint64 MemoEditor::validPosition(qint64 pos) const
{
    return outOfCrLf(std::clamp<qint64>(pos, 0, m_bytes.Size()));
}

qint64 MemoEditor::stepLeft(qint64 pos) const
{
    if (pos <= 0)
        return 0;
    // The break length is 0 before an ordinary byte, so max makes that a step of one. In "a", CR,
    // LF, "b" the step from 3 leads to 1.
    return pos - std::max(1, BreakLengthBefore(m_bytes.Data(), pos));
}

qint64 MemoEditor::stepRight(qint64 pos) const
{
    if (pos >= m_bytes.Size())
        return m_bytes.Size();
    return pos + std::max(1, BreakLengthAt(m_bytes.Data(), m_bytes.Size(), pos));
}

qint64 MemoEditor::wordRight(qint64 pos) const
{
    const char *d = m_bytes.Data();
    const qint64 n = m_bytes.Size();
    if (pos >= n)
        return n;
    // A break is a stop of its own. Otherwise the word and the spaces behind it are passed: in "ab
    // cd" from 0 to 2, then to 4.
    if (IsBreakByte(d[pos]))
        return stepRight(pos);
    while (pos < n && kindOf(d[pos]) == Kind::Word)
        ++pos;
    while (pos < n && d[pos] == ' ')
        ++pos;
    return pos;
}

qint64 MemoEditor::wordLeft(qint64 pos) const
{
    const char *d = m_bytes.Data();
    // Mirrors wordRight: in "ab  cd" from 4 the spaces lead back to 2 and the word to 0.
    while (pos > 0 && d[pos - 1] == ' ')
        --pos;
    if (pos > 0 && IsBreakByte(d[pos - 1]))
        return stepLeft(pos);
    while (pos > 0 && kindOf(d[pos - 1]) == Kind::Word)
        --pos;
    return pos;
}

void MemoEditor::place(qint64 pos, bool extend)
{
    m_caret = validPosition(pos);
    if (!extend)
        m_anchor = m_caret;
    // Sealing keeps text typed after a caret move out of the undo step typed before it.
    m_undo.Seal();
}

void MemoEditor::MoveCaret(Move move, bool extend, qint64 rows)
{
    const MemoLayout &layout = m_layout;
    // Up and Down share a remembered x, so passing a short row doesn't lose it; -1 means none is
    // held.
    if (move != Move::Up && move != Move::Down)
        m_column = -1;
    switch (move) {
    case Move::Left:
        // Without extending, a selection collapses to its near edge instead of moving a step.
        place(HasSelection() && !extend ? SelectionStart() : stepLeft(m_caret), extend);
        return;
    case Move::Right:
        place(HasSelection() && !extend ? SelectionEnd() : stepRight(m_caret), extend);
        return;
    case Move::WordLeft:
        place(wordLeft(m_caret), extend);
        return;
    case Move::WordRight:
        place(wordRight(m_caret), extend);
        return;
    case Move::Up:
    case Move::Down: {
        const qint64 row = CaretRow();
        if (m_column < 0)
            m_column = layout.XOf(row, m_caret);
        // From row 3, five rows up gives -2, which becomes the start of the text; past the last
        // row it becomes the end.
        const qint64 target = move == Move::Up ? row - rows : row + rows;
        if (target < 0)
            place(0, extend);
        else if (target >= layout.RowCount())
            place(m_bytes.Size(), extend);
        else
            place(layout.PositionAt(target, m_column), extend);
        return;
    }
    case Move::RowStart:
        place(layout.RowStart(CaretRow()), extend);
        return;
    case Move::RowEnd:
        place(layout.PositionAt(CaretRow(), std::numeric_limits<qreal>::max()), extend);
        return;
    case Move::TextStart:
        place(0, extend);
        return;
    case Move::TextEnd:
        place(m_bytes.Size(), extend);
        return;
    }
}

void MemoEditor::SetCaretAt(qint64 row, qreal x, bool extend)
{
    m_column = -1;
    // The clamp needs a layout of at least one row, or its upper bound would fall below 0.
    row = std::clamp<qint64>(row, 0, m_layout.RowCount() - 1);
    place(m_layout.PositionAt(row, x), extend);
}

void MemoEditor::SetCaret(qint64 pos, bool extend)
{
    m_column = -1;
    place(pos, extend);
}

void MemoEditor::SelectAll()
{
    m_column = -1;
    m_anchor = 0;
    m_caret = m_bytes.Size();
    m_undo.Seal();
}

void MemoEditor::SelectWordAt(qint64 pos)
{
    const char *d = m_bytes.Data();
    const qint64 n = m_bytes.Size();
    pos = outOfCrLf(std::clamp<qint64>(pos, 0, n));
    // At the end of the text the last character decides: in "ab" position 2 steps back to 1 and
    // the whole word is selected. Only an empty text still has pos at n afterwards.
    if (pos == n && pos > 0)
        pos = stepLeft(pos);
    if (pos >= n) {
        SetCaret(pos);
        return;
    }
    qint64 from = pos;
    qint64 to = pos;
    const Kind kind = kindOf(d[pos]);
    if (kind == Kind::Break) {
        to = stepRight(pos);
    } else {
        while (from > 0 && kindOf(d[from - 1]) == kind)
            --from;
        while (to < n && kindOf(d[to]) == kind)
            ++to;
    }
    m_column = -1;
    m_anchor = from;
    m_caret = to;
    m_undo.Seal();
}

bool MemoEditor::roomFor(qint64 removed, qint64 inserted)
{
    // Both reservations come before any change, so a refusal leaves text and layout as they were.
    // Rows freed by the removal are not counted.
    return m_layout.ReserveRows(m_layout.RowCount() + rowsFor(inserted))
           && m_bytes.Reserve(m_bytes.Size() - removed + inserted);
}

bool MemoEditor::replace(qint64 pos, qint64 removed, QByteArrayView inserted)
{
    if (!roomFor(removed, inserted.size()))
        return false;
    m_bytes.Replace(pos, removed, inserted);
    // The layout gets only a position and two lengths, so the bytes are changed first.
    m_layout.Update(pos, removed, inserted.size());
    return true;
}

void MemoEditor::edit(qint64 from, qint64 to, const QByteArray &inserted, bool typed)
{
    if (from == to && inserted.isEmpty())
        return;
    MemoEdit e;
    // The removed bytes and the old selection must be taken down before replace() alters them.
    e.Pos = from;
    e.Removed = m_bytes.Mid(from, to - from);
    e.Inserted = inserted;
    e.AnchorBefore = m_anchor;
    e.CaretBefore = m_caret;
    if (!replace(from, to - from, inserted))
        return; // no room: the edit is not made
    // Removing the bytes between a CR and an LF makes them one CR LF.
    e.CaretAfter = outOfCrLf(from + inserted.size());
    m_caret = m_anchor = e.CaretAfter;
    m_column = -1;
    m_undo.Push(std::move(e), typed);
    // Typed edits leave their step open for more typing; others close it at once.
    if (!typed)
        m_undo.Seal();
}

void MemoEditor::Type(const QByteArray &bytes)
{
    edit(SelectionStart(), SelectionEnd(), UpToFirstZero(bytes), true);
}

void MemoEditor::Insert(const QByteArray &bytes)
{
    // Closes any typing under way, so the insertion stands as its own undo step.
    m_undo.Seal();
    edit(SelectionStart(), SelectionEnd(), UpToFirstZero(bytes), false);
}

void MemoEditor::DeleteSelection()
{
    edit(SelectionStart(), SelectionEnd(), QByteArray(), false);
}

void MemoEditor::Backspace()
{
    if (HasSelection())
        DeleteSelection();
    else
        edit(stepLeft(m_caret), m_caret, QByteArray(), false);
}

void MemoEditor::Delete()
{
    if (HasSelection())
        DeleteSelection();
    else
        edit(m_caret, stepRight(m_caret), QByteArray(), false);
}

void MemoEditor::Undo()
{
    if (!m_undo.CanUndo())
        return;
    const MemoEdit &e = m_undo.TakeUndo();
    // Undo swaps the two sides: if "b" became "xyz", 3 bytes go out and 1 comes back. Later
    // appends lie behind the recorded position, so it still holds.
    if (!replace(e.Pos, e.Inserted.size(), e.Removed)) {
        m_undo.TakeRedo(); // no room: the step stays to be undone
        return;
    }
    m_anchor = validPosition(e.AnchorBefore);
    m_caret = validPosition(e.CaretBefore);
    m_column = -1;
}

void MemoEditor::Redo()
{
    if (!m_undo.CanRedo())
        return;
    const MemoEdit &e = m_undo.TakeRedo();
    if (!replace(e.Pos, e.Removed.size(), e.Inserted)) {
        m_undo.TakeUndo(); // no room: the step stays to be redone
        return;
    }
    m_caret = m_anchor = validPosition(e.CaretAfter);
    m_column = -1;
}
