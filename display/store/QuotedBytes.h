#pragma once

#include <QByteArrayView>
#include <QString>

// Bytes of a file shown in a message: valid UTF-8 as its characters, any
// other byte above 0x7F, and every control byte but TAB, as \xNN, so a NUL
// cannot cut the message and a stray byte is shown as it is. Only the first
// `longest` bytes are shown; the caller marks the cut.
QString QuotedBytes(QByteArrayView bytes, qsizetype longest);
