#pragma once

// Checks of the hex and text routines on arbitrary bytes, shared by the fuzz
// target and the test that replays its seed corpus:
// - bytes written as hex read back, with or without the spaces,
// - reading hex either gives one byte per pair, each the pair's value, or
//   fails with the message naming the first bad pair,
// - removing spaces removes 0x20 and nothing else,
// - bytes made text and back are the same bytes.
#include "Error.h"
#include "HexText.h"
#include "TextBytes.h"

#include <cstdint>
#include <string>

namespace hexcheck {

inline int digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')
        return (c | 0x20) - 'a' + 10;
    return -1;
}

inline std::string checkFuzzInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    const QByteArray hex = BytesToHex(bytes);
    if (hex.size() != 3 * bytes.size())
        return "hex text of the wrong length";
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char *pair = hex.constData() + 3 * i;
        if (pair[2] != ' ' || digit(pair[0]) * 16 + digit(pair[1]) != uchar(bytes[i])
            || pair[0] != QByteArray("0123456789ABCDEF")[uchar(bytes[i]) >> 4])
            return "hex text wrong at byte " + std::to_string(i);
    }
    if (HexToBytes(StripSpaces(hex)) != bytes)
        return "hex text does not read back";

    const QByteArray stripped = StripSpaces(bytes);
    QByteArray expected = bytes;
    expected.removeIf([](char c) { return c == ' '; });
    if (stripped != expected)
        return "spaces removed wrongly";

    if (TextToBytes(BytesToText(bytes)) != bytes)
        return "bytes made text do not come back";

    // The input itself as hex text.
    qsizetype bad = -1;
    for (qsizetype i = 0; i + 1 < bytes.size() && bad < 0; i += 2)
        if (digit(bytes[i]) < 0 || digit(bytes[i + 1]) < 0)
            bad = i;
    try {
        const QByteArray read = HexToBytes(bytes);
        if (bad >= 0)
            return "a bad pair was read";
        if (read.size() != bytes.size() / 2)
            return "read the wrong number of bytes";
        for (qsizetype i = 0; i < read.size(); ++i)
            if (uchar(read[i]) != digit(bytes[2 * i]) * 16 + digit(bytes[2 * i + 1]))
                return "read a pair wrongly at " + std::to_string(i);
    } catch (const EConvertError &e) {
        if (bad < 0)
            return "a good text was refused";
        const QString want = QStringLiteral("'$%1' is not a valid integer value")
                                 .arg(QString::fromLatin1(bytes.mid(bad, 2)));
        if (e.Message() != want)
            return "wrong message: " + e.Message().toStdString();
    }
    return {};
}

} // namespace hexcheck
