#pragma once

#include "SetupJson.h"

#include <QString>

// Setup files on disk. A setup is a few kilobytes; anything beyond this is
// no setup and is not read.
inline constexpr qint64 MaxSetupBytes = 1 << 20;

// Reads fileName as a setup. Only a regular file (or a link to one) is read,
// opened without blocking: a FIFO, a device, a folder or a link loop is
// refused at once, by what it is.
SetupReading ReadSetupFile(const QString &fileName);

// Writes json to fileName, replacing it only once every byte is written, so a
// failure leaves the old file as it was. A link is followed; a folder, FIFO
// or device in the way is refused. Reason None on success.
SetupProblem WriteSetupFile(const QString &fileName, const QByteArray &json);
