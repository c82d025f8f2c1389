/*
 * Applied edits sit below m_done and redoable ones from it on, so undo and redo move that mark,
 * not the edits.
 */
#include "MemoUndoStack.h"

void MemoUndoStack::Push(MemoEdit edit, bool typed)
{
    m_edits.resize(m_done); // a new edit drops what could be redone
    if (typed && m_open && !m_edits.empty()) {
        MemoEdit &last = m_edits.back();
        // After "a" typed at 5, "b" at 6 joins it, since 5 + 1 = 6.
        if (edit.Removed.isEmpty() && edit.Pos == last.Pos + last.Inserted.size()) {
            last.Inserted += edit.Inserted;
            last.CaretAfter = edit.CaretAfter;
            return;
        }
    }
    m_edits.push_back(std::move(edit));
    m_done = m_edits.size();
    m_open = typed;
}

void MemoUndoStack::Clear()
{
    m_edits.clear();
    m_done = 0;
    m_open = false;
}

const MemoEdit &MemoUndoStack::TakeUndo()
{
    m_open = false;
    // Needs CanUndo(): at 0 the decrement would wrap.
    return m_edits[--m_done];
}

const MemoEdit &MemoUndoStack::TakeRedo()
{
    m_open = false;
    return m_edits[m_done++];
}
