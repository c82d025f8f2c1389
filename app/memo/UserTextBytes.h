#pragma once

#include <QByteArray>
#include <QString>

// Text the user types or pastes, as the memo's bytes: Latin-1, one '?' for
// each character Latin-1 cannot hold, every line break (CR LF, CR, LF, or a
// line or paragraph separator) as CR LF, and nothing from a zero on, since
// the memo holds no zero byte.
QByteArray UserTextToBytes(const QString &text);
