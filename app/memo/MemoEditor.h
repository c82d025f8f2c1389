#pragma once

#include "MemoLayout.h"
#include "MemoUndoStack.h"

#include <QByteArray>

// The memo without its widget: the bytes, their rows, the caret and selection,
// and the user's edits with undo and redo. Every byte but zero is kept as it
// is. Positions are byte offsets; the caret never rests inside a CR LF.
class MemoEditor {
public:
    MemoEditor() = default;
    MemoEditor(const MemoEditor &) = delete;
    MemoEditor &operator=(const MemoEditor &) = delete;

    // A copy of all the bytes; Buffer() reads them in place.
    QByteArray Bytes() const { return m_bytes.ToByteArray(); }
    const MemoBuffer &Buffer() const { return m_bytes; }
    qint64 Size() const { return m_bytes.Size(); }
    const MemoLayout &Layout() const { return m_layout; }
    void SetAdvances(const MemoAdvances &advances) { m_layout.SetAdvances(advances); }
    void SetWidth(qreal width) { m_layout.SetWidth(width); }

    // Text put in by the program ends at its first zero byte. SetText and
    // Clear forget the undo history and put the caret at the start; Append
    // leaves the caret, the selection and the history as they are. A change
    // the page arena has no room for is refused whole: false, nothing changed.
    bool SetText(const QByteArray &bytes);
    bool Append(QByteArrayView bytes);
    void Clear();

    qint64 Caret() const { return m_caret; }
    qint64 Anchor() const { return m_anchor; }
    bool HasSelection() const { return m_caret != m_anchor; }
    qint64 SelectionStart() const { return std::min(m_caret, m_anchor); }
    qint64 SelectionEnd() const { return std::max(m_caret, m_anchor); }
    QByteArray SelectedBytes() const;
    // The row the caret is drawn in.
    qint64 CaretRow() const { return m_layout.RowOf(m_caret); }

    enum class Move { Left, Right, WordLeft, WordRight, Up, Down, RowStart, RowEnd, TextStart, TextEnd };
    // Moves the caret; extend keeps the anchor, so the selection grows or
    // shrinks. Up and Down move `rows` rows and keep the caret's column.
    void MoveCaret(Move move, bool extend, qint64 rows = 1);
    // The caret to the position nearest x in row (a mouse click).
    void SetCaretAt(qint64 row, qreal x, bool extend);
    void SetCaret(qint64 pos, bool extend = false);
    void SelectAll();
    // Selects the word, run of spaces or line break at pos.
    void SelectWordAt(qint64 pos);

    // The user's edits; each replaces the selection and can be undone. Typed
    // bytes that follow each other are one undo step; Insert is a step of its
    // own (Enter, paste).
    void Type(const QByteArray &bytes);
    void Insert(const QByteArray &bytes);
    void Backspace();
    void Delete();
    void DeleteSelection();

    bool CanUndo() const { return m_undo.CanUndo(); }
    bool CanRedo() const { return m_undo.CanRedo(); }
    void Undo();
    void Redo();

private:
    bool roomFor(qint64 removed, qint64 inserted);
    bool replace(qint64 pos, qint64 removed, QByteArrayView inserted);
    void edit(qint64 from, qint64 to, const QByteArray &inserted, bool typed);
    void place(qint64 pos, bool extend);
    qint64 stepLeft(qint64 pos) const;
    qint64 stepRight(qint64 pos) const;
    qint64 wordLeft(qint64 pos) const;
    qint64 wordRight(qint64 pos) const;
    qint64 outOfCrLf(qint64 pos) const;
    qint64 validPosition(qint64 pos) const;

    MemoBuffer m_bytes;
    MemoLayout m_layout{m_bytes};
    MemoUndoStack m_undo;
    qint64 m_caret = 0;
    qint64 m_anchor = 0;
    qreal m_column = -1; // x kept across Up and Down; negative when not moving so
};
