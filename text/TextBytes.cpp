/*
 * Converts between QString text and Latin-1 bytes, and cuts byte strings at their first zero.
 */
#include "TextBytes.h"

QByteArray TextToBytes(const QString &text)
{
    QByteArray bytes(text.size(), Qt::Uninitialized);
    char *out = bytes.data();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c.unicode() <= 0xFF) {
            *out++ = char(c.unicode());
            continue;
        }
        // A character beyond the BMP is two UTF-16 units but still one character.
        if (c.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate())
            ++i;
        *out++ = '?';
    }
    // The buffer was sized in UTF-16 units, but a surrogate pair writes one byte for two: "a" and
    // one such pair take 3 units and are cut to 2 bytes.
    bytes.truncate(out - bytes.constData());
    return bytes;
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
