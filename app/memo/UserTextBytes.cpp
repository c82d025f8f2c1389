/*
 * Normalizes line breaks and surrogate pairs while the text is still UTF-16, then hands the result
 * to TextToBytes.
 */
#include "UserTextBytes.h"

#include "TextBytes.h"

QByteArray UserTextToBytes(const QString &text)
{
    QString plain;
    plain.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        if (u == 0)
            break;
        if (u == u'\r' || u == u'\n' || u == 0x2028 || u == 0x2029) {
            // Skipping the LF keeps CR LF one break: CR LF LF gives two, not three.
            if (u == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            plain += QLatin1String("\r\n");
        } else if (c.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
            ++i; // one character outside Latin-1, so one '?'
            plain += u'?';
        } else {
            // A surrogate without its partner also lands here, unchanged.
            plain += c;
        }
    }
    return TextToBytes(plain);
}
