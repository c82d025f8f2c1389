#pragma once

#include <QString>
#include <QtGlobal>

// Work that must copy the whole memo or a large part of it in memory (the
// conversions, the clipboard) asks first whether the copies fit: after a
// long run the memo can be larger than RAM, and copying it would end the
// process. The reason it does not fit, or an empty text when it does.
QString MemoryShortfall(qint64 bytesNeeded, const QString &what);

// The same, thrown as an error for the error box.
void RequireMemory(qint64 bytesNeeded, const QString &what);
