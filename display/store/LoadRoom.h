#pragma once

#include <QString>

class PageArena;

// Whether the points of a store file can be held, decided before it is read.
// The whole text is read into memory while it is parsed, so a file larger
// than the memory available now is refused; and its points go to the
// history, so one larger than the room the history has left is refused too
// (a point held takes less than its line of text). This is the one place
// that decides.

// The reason a file of fileSize bytes cannot be loaded into the history of
// `arena`; empty when it can.
QString LoadRoomRefusal(qint64 fileSize, const PageArena &arena);
// The same against given amounts (negative: unknown, nothing is refused on
// that count); historyDir names where the history lies.
QString LoadRoomRefusal(qint64 fileSize, qint64 availableMemory, qint64 historyRoom,
                        const QString &historyDir = {});

// MemAvailable of /proc/meminfo in bytes; -1 when it cannot be read.
qint64 AvailableMemory();
