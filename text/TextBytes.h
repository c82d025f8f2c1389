#pragma once

#include <QByteArray>
#include <QString>

// The memo and the edit box hold 8-bit text: one byte per character, Latin-1,
// so every byte other than zero reads back as the same byte.

// Each character Latin-1 cannot hold becomes one '?'.
QByteArray TextToBytes(const QString &text);

// Each byte becomes the character of the same code.
QString BytesToText(const QByteArray &bytes);

// Text put into the memo or the edit box ends at its first zero byte.
QByteArray UpToFirstZero(const QByteArray &bytes);
