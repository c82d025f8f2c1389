#pragma once

#include <QString>

// The text the error box shows for a message: a full stop is added when the
// last character is a double-byte character or a byte above 0x2E (the full
// stop itself); a message ending in "." or a lower byte is shown unchanged.
QString WithFullStop(const QString &message);
