/*
 * Filters the key presses of a line edit and swaps its text for entries of a SendHistory.
 */
#include "SendHistoryKeys.h"

#include "SendHistory.h"

#include <QKeyEvent>
#include <QLineEdit>

SendHistoryKeys::SendHistoryKeys(QLineEdit *edit, SendHistory &history)
    : QObject(edit), m_edit(edit), m_history(history)
{
    edit->installEventFilter(this);
}

bool SendHistoryKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_edit || event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    // Arrow keys may carry the keypad flag, so it is let through; with Shift, Ctrl or Alt they
    // keep their usual meaning.
    if (key->modifiers() & ~Qt::KeypadModifier)
        return false;
    QString shown;
    if (key->key() == Qt::Key_Up) {
        if (m_history.Older(m_edit->text(), shown))
            m_edit->setText(shown);
        // Taken even when there is nothing older to show.
        return true;
    }
    if (key->key() == Qt::Key_Down) {
        if (m_history.Newer(shown))
            m_edit->setText(shown);
        return true;
    }
    return false;
}
