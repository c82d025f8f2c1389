/*
 * Turns doubles into text of at most 15 significant digits and reads such text back, with a
 * decimal symbol the caller chooses. WriteFloatText fills the caller's buffer and returns the end
 * of what it wrote, with no terminating zero; FloatToText takes its length from that pointer.
 * TryTextToFloat checks the grammar itself before std::from_chars converts, and TextToFloat turns
 * a refusal into an exception. The words written for NaN and infinity are not accepted on reading.
 */
#include "FloatText.h"

#include "Error.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace {

char *put(char *out, const char *text)
{
    const size_t n = std::strlen(text);
    std::memcpy(out, text, n);
    return out + n;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The power of ten of the first nonzero digit of a mantissa, counted from
// the decimal symbol (0 for units); only used to tell overflow from underflow.
long long leadingPower(const char *begin, const char *end, char decimal)
{
    const char *point = std::find(begin, end, decimal);
    for (const char *p = begin; p < end; ++p) {
        if (*p == decimal || *p == '0')
            continue;
        // Without a decimal symbol, point equals end: "1234" gives 4 - 0 - 1 = 3. In "0.005" the 5
        // stands three places after the point, which gives -3.
        return p < point ? point - p - 1 : -(p - point);
    }
    return 0;
}

} // namespace

// out must have room for MaxFloatTextSize characters; the result is the position after the last
// one written.
char *WriteFloatText(char *out, double value, char decimal)
{
    if (std::isnan(value))
        return put(out, "NAN");
    if (std::isinf(value))
        return put(out, value < 0 ? "-INF" : "INF");
    // Also true for -0.0, which is therefore written without its sign.
    if (value == 0) {
        *out++ = '0';
        return out;
    }
    // Whole numbers below 10^15 have at most 15 digits: their text is the
    // plain integer. This is every live x value.
    if (std::fabs(value) < 1e15 && value == std::trunc(value))
        return std::to_chars(out, out + MaxFloatTextSize, static_cast<long long>(value)).ptr;

    // d.dddddddddddddde±XX: the value correctly rounded to 15 digits.
    char sci[MaxFloatTextSize];
    const char *sciEnd = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific, 14).ptr;
    const char *p = sci;
    if (*p == '-') {
        *out++ = '-';
        ++p;
    }
    char digits[15];
    digits[0] = p[0];
    std::memcpy(digits + 1, p + 2, 14);
    int n = 15;
    while (n > 1 && digits[n - 1] == '0')
        --n;
    const char *expText = p + 17; // after "d.dddddddddddddde"
    const bool expNegative = *expText == '-';
    int sciExp = 0;
    // from_chars takes no leading "+", so the exponent's sign is skipped here and applied
    // afterwards.
    std::from_chars(expText + 1, sciEnd, sciExp);
    if (expNegative)
        sciExp = -sciExp;

    // value = 0.d1d2... * 10^e
    const int e = sciExp + 1;
    // Plain notation covers rounded magnitudes from 0.0001 to below 10^15. 0.00012 has e = -3 and
    // becomes "0." + "000" + "12"; 0.00001 has e = -4 and becomes "1E-5".
    if (e >= -3 && e <= 15) {
        if (e <= 0) {
            *out++ = '0';
            *out++ = decimal;
            for (int i = 0; i < -e; ++i)
                *out++ = '0';
            std::memcpy(out, digits, n);
            return out + n;
        }
        const int whole = std::min(n, e);
        std::memcpy(out, digits, whole);
        out += whole;
        // Rounding can leave fewer digits than places before the point: 1200.0000000000002 keeps
        // the digits 12 with e = 4, so two zeros follow.
        for (int i = whole; i < e; ++i)
            *out++ = '0';
        if (n > e) {
            *out++ = decimal;
            std::memcpy(out, digits + e, n - e);
            out += n - e;
        }
        return out;
    }
    *out++ = digits[0];
    if (n > 1) {
        *out++ = decimal;
        std::memcpy(out, digits + 1, n - 1);
        out += n - 1;
    }
    *out++ = 'E';
    return std::to_chars(out, out + 8, sciExp).ptr;
}

QByteArray FloatToText(double value, char decimal)
{
    char text[MaxFloatTextSize];
    return QByteArray(text, WriteFloatText(text, value, decimal) - text);
}

// The whole text must be a number, without spaces around it. value is written only on success, so
// a caller's default survives a refusal.
bool TryTextToFloat(QByteArrayView text, char decimal, double &value)
{
    const char *const begin = text.data();
    const char *const end = begin + text.size();
    const char *p = begin;
    const bool plus = p < end && *p == '+';
    const bool minus = p < end && *p == '-';
    if (plus || minus)
        ++p;
    const char *const mantissa = p;
    int digits = 0;
    bool point = false;
    for (; p < end; ++p) {
        if (isDigit(*p))
            ++digits;
        else if (*p == decimal && !point)
            point = true;
        else
            break;
    }
    // Refuses empty text, a lone sign and a lone decimal symbol.
    if (digits == 0)
        return false;
    const char *const mantissaEnd = p;
    bool expMinus = false;
    if (p < end && (*p == 'E' || *p == 'e')) {
        ++p;
        if (p < end && (*p == '+' || *p == '-'))
            expMinus = *p++ == '-';
        const char *const expDigits = p;
        while (p < end && isDigit(*p))
            ++p;
        if (p == expDigits)
            return false;
    }
    if (p != end)
        return false;

    // from_chars reads the same grammar with "." as decimal symbol and
    // without a leading "+".
    const char *from = plus ? mantissa : begin;
    std::string copy;
    // Only a text that really contains a foreign decimal symbol pays for a copy, which must
    // outlive the from_chars call.
    if (decimal != '.' && point) {
        copy.assign(from, end);
        copy[copy.find(decimal)] = '.';
        from = copy.data();
    }
    const char *fromEnd = from + (end - (plus ? mantissa : begin));
    double result = 0;
    const auto [used, ec] = std::from_chars(from, fromEnd, result);
    // from_chars reports overflow and underflow with the same code and leaves result alone, so the
    // text has to tell which it was.
    if (ec == std::errc::result_out_of_range) {
        long long exponent = 0;
        if (mantissaEnd != end) {
            // Saturate: only the sign of power + exponent matters here.
            for (const char *q = mantissaEnd + 1; q < end; ++q)
                if (isDigit(*q) && exponent < 100000)
                    exponent = exponent * 10 + (*q - '0');
            if (expMinus)
                exponent = -exponent;
        }
        // "0.001E400" gives -3 + 400, an overflow, which is refused; "1E-400" gives 0 - 400, an
        // underflow, which reads as a zero with the text's sign.
        if (leadingPower(mantissa, mantissaEnd, decimal) + exponent >= 0)
            return false;
        result = minus ? -0.0 : 0.0;
    } else if (ec != std::errc() || used != fromEnd) {
        return false;
    }
    value = result;
    return true;
}

double TextToFloat(QByteArrayView text, char decimal)
{
    double value = 0;
    if (!TryTextToFloat(text, decimal, value))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value")
                                .arg(QString::fromLatin1(text.data(), text.size())));
    return value;
}
