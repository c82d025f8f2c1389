/*
 * Turns bytes into spaced hexadecimal text and back. BytesToHex puts a space after each byte and
 * HexToBytes accepts none, so such text must pass through StripSpaces before it is read again.
 */
#include "HexText.h"

#include "Error.h"

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    // Outside 0 to 15, so the caller can tell it from a digit.
    return -1;
}

} // namespace

QByteArray HexToBytes(const QByteArray &text)
{
    // Integer division drops an odd last digit: five characters give two pairs.
    const qsizetype pairs = text.size() / 2;
    QByteArray result(pairs, Qt::Uninitialized);
    for (qsizetype i = 0; i < pairs; ++i) {
        const char hi = text[2 * i];
        const char lo = text[2 * i + 1];
        const int h = hexDigit(hi);
        const int l = hexDigit(lo);
        if (h < 0 || l < 0) {
            const QByteArray pair{&text.constData()[2 * i], 2};
            throw EConvertError(QStringLiteral("'$%1' is not a valid integer value")
                                    .arg(QString::fromLatin1(pair)));
        }
        // "4F" gives 4 * 16 + 15 = 79.
        result[i] = static_cast<char>(h * 16 + l);
    }
    return result;
}

QByteArray BytesToHex(const QByteArray &bytes)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    QByteArray result(bytes.size() * 3, Qt::Uninitialized);
    char *out = result.data();
    for (const char c : bytes) {
        // Where char is signed, bytes from 0x80 up are negative and would index before the table.
        const auto b = static_cast<unsigned char>(c);
        *out++ = digits[b >> 4];
        *out++ = digits[b & 0x0F];
        *out++ = ' ';
    }
    return result;
}

QByteArray StripSpaces(const QByteArray &text)
{
    QByteArray result;
    result.reserve(text.size());
    for (const char c : text) {
        if (c != ' ')
            result.append(c);
    }
    return result;
}
