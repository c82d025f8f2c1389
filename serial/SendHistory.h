#pragma once

#include <QString>
#include <QStringList>

// The texts sent from the edit box in this run, newest last, for Up and Down
// to recall. Only successful sends are added; a text sent again right after
// itself is kept once, and the oldest go once there are more than Limit.
// Browsing starts below the newest entry, where the text being typed is kept
// so that Down past the newest brings it back.
class SendHistory {
public:
    static constexpr int Limit = 50;

    void Add(const QString &text); // an empty text is not kept
    const QStringList &Entries() const { return m_entries; }

    // Up: the entry before the one shown, current being what the edit box
    // holds now; false at the oldest entry or with no entries.
    bool Older(const QString &current, QString &shown);
    // Down: the entry after the one shown, or past the newest the text that
    // was being typed; false when not browsing.
    bool Newer(QString &shown);

private:
    QStringList m_entries;
    qsizetype m_position = 0; // m_entries.size(): not browsing
    QString m_draft;
};
