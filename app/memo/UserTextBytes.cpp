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
            if (u == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            plain += QLatin1String("\r\n");
        } else {
            plain += c;
        }
    }
    return TextToBytes(plain);
}
