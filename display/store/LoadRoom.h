#pragma once

#include <QString>

// Whether the points of a store file can be held before it is read: the
// whole text is read into memory and its points take about as much again,
// so a file larger than the memory available now is refused. This is the
// one place that decides; a history kept on disk adds its room here.

// The reason a file of fileSize bytes cannot be loaded; empty when it can.
QString LoadRoomRefusal(qint64 fileSize);
// The same against a given amount of available memory (negative: unknown,
// nothing is refused).
QString LoadRoomRefusal(qint64 fileSize, qint64 availableMemory);

// MemAvailable of /proc/meminfo in bytes; -1 when it cannot be read.
qint64 AvailableMemory();
