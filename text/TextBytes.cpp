#include "TextBytes.h"

QByteArray TextToBytes(const QString &text)
{
    return text.toLatin1();
}

QString BytesToText(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes);
}

QByteArray UpToFirstZero(const QByteArray &bytes)
{
    const qsizetype zero = bytes.indexOf('\0');
    return zero < 0 ? bytes : bytes.left(zero);
}
