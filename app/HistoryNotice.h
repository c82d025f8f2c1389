#pragma once

#include <QObject>
#include <QString>

class PageArena;

// Tells the user, in the error box, when the page arena stops taking new
// history (the disk is full) or keeps it in ordinary memory (no usable cache
// folder). The arena says each once; the box is shown from the event loop,
// never inside the append that ran out.
class HistoryNotice : public QObject {
    Q_OBJECT
public:
    explicit HistoryNotice(PageArena &arena, QObject *parent = nullptr);

    static QString FullText(const QString &problem);
    static QString InMemoryText(const QString &problem);
};
