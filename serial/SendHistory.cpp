/*
 * Older and Newer step one shared position through the entries, and Add ends browsing, even for a
 * text it does not keep.
 */
#include "SendHistory.h"

void SendHistory::Add(const QString &text)
{
    if (!text.isEmpty() && (m_entries.isEmpty() || m_entries.last() != text)) {
        m_entries << text;
        if (m_entries.size() > Limit)
            m_entries.removeFirst();
    }
    m_position = m_entries.size();
    m_draft.clear();
}

bool SendHistory::Older(const QString &current, QString &shown)
{
    if (m_position == 0)
        return false;
    // Only the first step up saves the draft; later ones would overwrite it with a recalled entry.
    if (m_position == m_entries.size())
        m_draft = current;
    shown = m_entries[--m_position];
    return true;
}

bool SendHistory::Newer(QString &shown)
{
    if (m_position >= m_entries.size())
        return false;
    ++m_position;
    // With 3 entries, stepping from 2 to 3 brings back the draft.
    shown = m_position == m_entries.size() ? m_draft : m_entries[m_position];
    return true;
}
