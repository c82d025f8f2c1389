/*
 * Turns raw bytes into text in one pass from left to right, where each round takes a whole UTF-8
 * sequence or a single byte and so always moves on.
 */
#include "QuotedBytes.h"

#include <algorithm>

namespace {

// The length of the valid UTF-8 sequence at [p, e) and its code point, or 0.
int sequence(const unsigned char *p, const unsigned char *e, char32_t &c)
{
    const unsigned char b = *p;
    int n = 0;
    char32_t least = 0;
    if (b >= 0xC2 && b <= 0xDF)
        n = 2, c = b & 0x1F, least = 0x80;
    else if (b >= 0xE0 && b <= 0xEF)
        n = 3, c = b & 0x0F, least = 0x800;
    else if (b >= 0xF0 && b <= 0xF4)
        n = 4, c = b & 0x07, least = 0x10000;
    else
        return 0;
    if (e - p < n)
        return 0;
    for (int i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        c = c << 6 | (p[i] & 0x3F);
    }
    // The lead byte alone does not rule out overlong forms: E0 80 80 decodes to 0, below the 0x800
    // where three bytes begin, and is refused here, as are surrogates.
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return n;
}

} // namespace

QString QuotedBytes(QByteArrayView bytes, qsizetype longest)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    // A character cut by the limit fails the length check in sequence(): E2 82 AC with longest 2
    // comes out as \xE2\x82.
    const auto *const e = p + std::min(bytes.size(), longest);
    QString out;
    out.reserve(e - p);
    while (p < e) {
        const unsigned char b = *p;
        char32_t c = 0;
        if (b >= 0x20 && b < 0x7F) {
            out += QLatin1Char(char(b));
            ++p;
        } else if (const int n = b >= 0x80 ? sequence(p, e, c) : 0) {
            out += QString::fromUcs4(&c, 1);
            p += n;
        } else if (b == '\t') {
            out += QLatin1Char('\t');
            ++p;
        } else {
            out += QStringLiteral("\\x") + QString::number(b, 16).toUpper().rightJustified(2, QLatin1Char('0'));
            ++p;
        }
    }
    return out;
}
