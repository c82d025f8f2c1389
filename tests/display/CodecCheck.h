#pragma once

// Checks of the store file codec on arbitrary bytes, shared by the fuzz target
// and the test that replays its seed corpus:
// - any text reads without a fault, or stops at a text that is not a number,
// - whatever points it gave are written as a text that reads back to a
//   channel that is written the same again,
// - a number text is read exactly when it follows the grammar, and then as
//   the double nearest it,
// - every finite double is written as a text that reads back and is written
//   the same again.
#include "ChannelStoreText.h"
#include "Error.h"
#include "FloatText.h"
#include "VectorChannel.h"

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace codeccheck {

inline bool digit(char c)
{
    return c >= '0' && c <= '9';
}

// The number grammar, written out plainly.
inline bool isNumberText(QByteArrayView t, char decimal)
{
    qsizetype i = 0;
    const qsizetype n = t.size();
    if (i < n && (t[i] == '+' || t[i] == '-'))
        ++i;
    int digits = 0;
    bool point = false;
    for (; i < n && (digit(t[i]) || (t[i] == decimal && !point)); ++i) {
        if (t[i] == decimal)
            point = true;
        else
            ++digits;
    }
    if (digits == 0)
        return false;
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < n && (t[i] == '+' || t[i] == '-'))
            ++i;
        const qsizetype start = i;
        while (i < n && digit(t[i]))
            ++i;
        if (i == start)
            return false;
    }
    return i == n;
}

// strtod in the C locale, "." as decimal symbol.
inline double reference(QByteArrayView t, char decimal)
{
    std::string copy(t.data(), size_t(t.size()));
    for (char &c : copy)
        if (c == decimal)
            c = '.';
    return std::strtod(copy.c_str(), nullptr);
}

inline std::string checkNumber(QByteArrayView text, char decimal)
{
    double value = 0;
    const bool read = TryTextToFloat(text, decimal, value);
    const bool grammar = isNumberText(text, decimal);
    if (read && !grammar)
        return "read a text outside the grammar: " + std::string(text.data(), size_t(text.size()));
    if (!grammar)
        return {};
    const double want = reference(text, decimal);
    if (!read) {
        if (std::isinf(want))
            return {}; // too large
        return "refused a number: " + std::string(text.data(), size_t(text.size()));
    }
    const double largest = std::numeric_limits<double>::max();
    if (std::isinf(want) ? std::fabs(value) != largest : value != want)
        return "read a number wrongly: " + std::string(text.data(), size_t(text.size()));
    return {};
}

inline std::string checkValue(double v, char decimal)
{
    if (!std::isfinite(v))
        return {};
    const QByteArray text = FloatToText(v, decimal);
    double back = 0;
    if (!TryTextToFloat(text, decimal, back))
        return "a written number does not read back: " + text.toStdString();
    if (FloatToText(back, decimal) != text)
        return "a number read back is written otherwise: " + text.toStdString();
    return {};
}

inline std::string checkFuzzInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return {};
    std::setlocale(LC_NUMERIC, "C");
    const char decimal = data[0] & 1 ? ',' : '.';
    const QByteArrayView text(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    VectorChannel read;
    try {
        ReadChannelStoreText(text, read, decimal);
    } catch (const EConvertError &) {
        // the points before the bad line stay
    }
    const QByteArray written = ChannelStoreText(read, decimal);
    VectorChannel again;
    try {
        ReadChannelStoreText(written, again, decimal);
    } catch (const EConvertError &e) {
        return "a written file does not read back: " + e.Message().toStdString();
    }
    if (again.points.size() != read.points.size())
        return "a written file reads back another number of points";
    for (qsizetype i = 0; i < read.points.size(); ++i)
        if (again.points[i].null != read.points[i].null)
            return "a null point changed";
    if (ChannelStoreText(again, decimal) != written)
        return "a file read back is written otherwise";

    if (std::string error = checkNumber(text.first(std::min<qsizetype>(text.size(), 400)), decimal);
        !error.empty())
        return error;
    for (size_t i = 1; i + 8 <= size; i += 8) {
        double v;
        std::memcpy(&v, data + i, 8);
        if (std::string error = checkValue(v, decimal); !error.empty())
            return error;
    }
    return {};
}

} // namespace codeccheck
