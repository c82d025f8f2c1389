/*
 * Connects the arena's two signals to the error box, each with its own wording around the reported
 * problem.
 */
#include "HistoryNotice.h"

#include "HandlerGuard.h"
#include "PageArena.h"

HistoryNotice::HistoryNotice(PageArena &arena, QObject *parent)
    : QObject(parent)
{
    // Queued, so the slot runs only after the emitting code has returned to the event loop; a
    // direct call would open the box in the middle of it.
    connect(&arena, &PageArena::Refused, this,
            [](const QString &problem) { HandlerGuard::ShowError(FullText(problem)); }, Qt::QueuedConnection);
    connect(&arena, &PageArena::Unusable, this,
            [](const QString &problem) { HandlerGuard::ShowError(InMemoryText(problem)); }, Qt::QueuedConnection);
}

QString HistoryNotice::FullText(const QString &problem)
{
    // Has no full stop at the end because ShowError passes the message through WithFullStop.
    return QStringLiteral("The history is full (%1). Everything received until now is kept and can be viewed, "
                          "saved and cleared; new points and echoed bytes are not kept until a channel or the "
                          "memo is cleared. The counters go on")
        .arg(problem);
}

QString HistoryNotice::InMemoryText(const QString &problem)
{
    return QStringLiteral("The history cannot be kept on disk (%1), so it is kept in memory; "
                          "a very long run may run out of memory")
        .arg(problem);
}
