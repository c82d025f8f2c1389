#pragma once

#include <QByteArray>
#include <vector>

// One change to the memo's bytes: at Pos, Removed was replaced by Inserted.
// The caret before and after is kept so undo and redo put it back.
struct MemoEdit {
    qint64 Pos = 0;
    QByteArray Removed;
    QByteArray Inserted;
    qint64 AnchorBefore = 0;
    qint64 CaretBefore = 0;
    qint64 CaretAfter = 0;
};

// The user's edits, for undo and redo. Typing runs together into one step:
// a typed edit that continues the last typed edit joins it until Seal().
class MemoUndoStack {
public:
    void Push(MemoEdit edit, bool typed);
    // Ends the running typed step, so the next edit starts a new one.
    void Seal() { m_open = false; }
    void Clear();

    bool CanUndo() const { return m_done > 0; }
    bool CanRedo() const { return m_done < m_edits.size(); }
    // The edit to reverse or to repeat; the stack moves past it.
    const MemoEdit &TakeUndo();
    const MemoEdit &TakeRedo();

private:
    std::vector<MemoEdit> m_edits;
    size_t m_done = 0; // edits [0, m_done) are applied
    bool m_open = false;
};
