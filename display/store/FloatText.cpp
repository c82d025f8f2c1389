#include "FloatText.h"

#include "QuotedBytes.h"

#include "Error.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

char *put(char *out, const char *text)
{
    const size_t n = std::strlen(text);
    std::memcpy(out, text, n);
    return out + n;
}

// The powers of ten that are exact doubles.
constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Splits d.ddde±XX (as to_chars writes it for a positive value) into its
// digits and exponent; returns the number of digits.
int splitScientific(const char *text, const char *end, char *digits, int &exponent)
{
    const char *e = end - 3; // the exponent has two or three digits
    while (*e != 'e')
        --e;
    digits[0] = text[0];
    int n = 1;
    if (e > text + 1) {
        std::memcpy(digits + 1, text + 2, e - text - 2);
        n += int(e - text - 2);
    }
    int x = 0;
    for (const char *p = e + 2; p < end; ++p)
        x = x * 10 + (*p - '0');
    exponent = e[1] == '-' ? -x : x;
    return n;
}

// Rounds a digit string at its 15th digit, half away from zero: a 16th digit
// of 5 or more rounds up. Returns 15.
int roundAtFifteen(char *digits, int &exponent)
{
    if (digits[15] >= '5') {
        int i = 14;
        while (i >= 0 && digits[i] == '9')
            digits[i--] = '0';
        if (i < 0) {
            digits[0] = '1';
            ++exponent;
        } else {
            ++digits[i];
        }
    }
    return 15;
}

// Whether value is exactly digits × 10^power, digits a 16-digit number
// ending in 5.
bool isExactly(double value, const char *digits, int power)
{
    quint64 d = 0;
    for (int i = 0; i < 16; ++i)
        d = d * 10 + quint64(digits[i] - '0');
    if (power >= 0) {
        // An odd d of 16 digits times 5^power fits in 53 bits only for power <= 1.
        if (power > 1 || value != std::trunc(value))
            return false;
        return quint64(value) == d * (power ? 10 : 1);
    }
    // A double's denominator is a power of two, so 5^-power must divide d;
    // that needs -power <= 22 (5^23 > 10^16).
    if (power < -22)
        return false;
    quint64 five = 1;
    for (int i = 0; i < -power; ++i)
        five *= 5;
    if (d % five != 0)
        return false;
    const quint64 q = d / five;
    const double dq = double(q);
    return quint64(dq) == q && std::ldexp(dq, power) == value;
}

// Eight decimal digits of v < 10^8, leading zeros included.
void eightDigits(char *out, quint32 v)
{
    static constexpr char pairs[] = "00010203040506070809101112131415161718192021222324"
                                    "25262728293031323334353637383940414243444546474849"
                                    "50515253545556575859606162636465666768697071727374"
                                    "75767778798081828384858687888990919293949596979899";
    const quint32 high = v / 10000;
    const quint32 low = v % 10000;
    const quint32 parts[4] = {high / 100, high % 100, low / 100, low % 100};
    for (int i = 0; i < 4; ++i) {
        out[2 * i] = pairs[2 * parts[i]];
        out[2 * i + 1] = pairs[2 * parts[i] + 1];
    }
}

// hi + lo = a * b exactly (Dekker's product; needs no overflow or underflow).
void twoProduct(double a, double b, double &hi, double &lo)
{
    auto split = [](double x, double &h, double &l) {
        const double c = 134217729.0 * x; // 2^27 + 1
        h = c - (c - x);
        l = x - h;
    };
    double ah, al, bh, bl;
    split(a, ah, al);
    split(b, bh, bl);
    hi = a * b;
    lo = ((ah * bh - hi) + ah * bl + al * bh) + al * bl;
}

// The quick way for values from 10^-8 up to below 10^14, where the value
// times 10^(14 - e) (e its decimal exponent) is a 15-digit number and the
// power of ten is an exact double: the product is known exactly as hi + lo,
// so rounding it to an integer is exact too. False outside that range.
bool scaledFifteenDigits(double value, char *digits, int &exponent)
{
    int binary = 0;
    std::frexp(value, &binary); // value in [2^(binary-1), 2^binary)
    // The decimal exponent is this or one more.
    int e = int(std::floor((binary - 1) * 0.30102999566398120));
    if (e < -8 || e > 13)
        return false;
    double hi, lo;
    twoProduct(value, powers[14 - e], hi, lo);
    if (hi >= 1e15) {
        ++e;
        twoProduct(value, powers[14 - e], hi, lo);
    }
    // hi lies in [10^14, 10^15], so its fraction is exact and |lo| is at
    // most half a unit of its last place.
    const double whole = std::floor(hi);
    const double fraction = hi - whole;
    quint64 n = quint64(whole);
    if (fraction > 0.5 || (fraction == 0.5 && lo >= 0))
        ++n;
    if (n >= 1'000'000'000'000'000u) {
        n /= 10;
        ++e;
    }
    // n has 15 digits: 7 above the last 8.
    char high[8];
    eightDigits(high, quint32(n / 100'000'000));
    std::memcpy(digits, high + 1, 7);
    eightDigits(digits + 7, quint32(n % 100'000'000));
    exponent = e;
    return true;
}

// The 15 significant digits of a positive finite value, correctly rounded
// (an exact half rounds up), and the decimal exponent of the first. Returns
// how many digits it wrote: 15, or fewer when the value's text is shorter.
//
// The shortest text that reads back as the value is quick to make. For a
// normal double with 15 digits or fewer it is the rounded value itself, since
// the double lies far closer to it than half a step of the 15th digit. With
// 16 or 17 digits, rounding it at the 15th digit gives the same as rounding
// the value, unless it ends exactly on the half step: a half step lying
// between it and the value would itself read back as the value and be a
// shorter (or, with 16 digits, a closer) text. When it does end there, it is
// either the value itself (a true half, rounded up) or the exact rounding
// of to_chars decides; subnormal values, never a true half, go there too.
int fifteenDigits(double value, char *digits, int &exponent)
{
    if (scaledFifteenDigits(value, digits, exponent))
        return 15;
    char text[MaxFloatTextSize];
    const char *end = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific).ptr;
    char shortest[17];
    const int n = splitScientific(text, end, shortest, exponent);
    if (value >= std::numeric_limits<double>::min()) {
        if (n <= 15) {
            std::memcpy(digits, shortest, n);
            return n;
        }
        if (n == 17 || shortest[15] != '5' || isExactly(value, shortest, exponent - 15)) {
            std::memcpy(digits, shortest, 16);
            return roundAtFifteen(digits, exponent);
        }
    }
    end = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, 14).ptr;
    return splitScientific(text, end, digits, exponent);
}

// Whether digits × 10^power (significant digits, more of them dropped unless
// exact) is at most 1.79769313486232E308, the 15-digit text of the largest
// double, which lies above that double.
bool atMostLargestText(quint64 digits, int significant, bool exact, long long power)
{
    if (power + significant - 1 != 308)
        return power + significant - 1 < 308;
    constexpr quint64 largest = 1'797'693'134'862'320'000u; // its 15 digits, as 19
    for (int i = significant; i < 19; ++i)
        digits *= 10;
    return digits < largest || (digits == largest && exact);
}

} // namespace

char *WriteFloatText(char *out, double value, char decimal)
{
    if (std::isnan(value))
        return put(out, "NAN");
    if (std::isinf(value))
        return put(out, value < 0 ? "-INF" : "INF");
    if (value == 0) {
        *out++ = '0';
        return out;
    }
    // Whole numbers below 10^15 have at most 15 digits: their text is the
    // plain integer. This is every live x value.
    if (std::fabs(value) < 1e15 && value == std::trunc(value))
        return std::to_chars(out, out + MaxFloatTextSize, static_cast<long long>(value)).ptr;

    if (value < 0) {
        *out++ = '-';
        value = -value;
    }
    char digits[16];
    int sciExp = 0;
    int n = fifteenDigits(value, digits, sciExp);
    while (n > 1 && digits[n - 1] == '0')
        --n;

    // value = 0.d1d2... * 10^e
    const int e = sciExp + 1;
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

bool TryTextToFloat(QByteArrayView text, char decimal, double &value)
{
    const char *const begin = text.data();
    const char *const end = begin + text.size();
    const char *p = begin;
    const bool plus = p < end && *p == '+';
    const bool minus = p < end && *p == '-';
    if (plus || minus)
        ++p;

    // One pass checks the grammar and gathers the significant digits (up to
    // 19 of them) with their power of ten.
    const char *const mantissa = p;
    quint64 digitValue = 0;
    int significant = 0;
    bool exact = true;
    int scale = 0;
    int digits = 0;
    auto digitRun = [&](bool fraction) {
        for (; p < end && isDigit(*p); ++p) {
            ++digits;
            const int d = *p - '0';
            if (significant == 0 && d == 0) {
                scale -= fraction;
            } else if (significant < 19) {
                digitValue = digitValue * 10 + d;
                ++significant;
                scale -= fraction;
            } else {
                exact = exact && d == 0; // dropped zeros keep the value exact
                scale += !fraction;
            }
        }
    };
    digitRun(false);
    const bool point = p < end && *p == decimal;
    if (point) {
        ++p;
        digitRun(true);
    }
    if (digits == 0)
        return false;
    long long exponent = 0;
    if (p < end && (*p == 'E' || *p == 'e')) {
        ++p;
        bool expMinus = false;
        if (p < end && (*p == '+' || *p == '-'))
            expMinus = *p++ == '-';
        const char *const expDigits = p;
        for (; p < end && isDigit(*p); ++p)
            if (exponent < 100000) // only its size matters beyond this
                exponent = exponent * 10 + (*p - '0');
        if (p == expDigits)
            return false;
        if (expMinus)
            exponent = -exponent;
    }
    if (p != end)
        return false;

    // Up to 15 digits and a power of ten up to 22 are both exact doubles, so
    // one multiplication or division rounds correctly. Every text the writer
    // makes for a live sample takes this way.
    const long long power = exponent + scale;
    if (significant == 0) {
        value = minus ? -0.0 : 0.0;
        return true;
    }
    if (exact && significant <= 15 && power >= -22 && power <= 22) {
        const double m = double(digitValue);
        const double v = power < 0 ? m / powers[-power] : m * powers[power];
        value = minus ? -v : v;
        return true;
    }

    // Otherwise from_chars, which reads the same grammar with "." as decimal
    // symbol and without a leading "+".
    const char *from = plus ? mantissa : begin;
    std::string copy;
    if (decimal != '.' && point) {
        copy.assign(from, end);
        copy[copy.find(decimal)] = '.';
        from = copy.data();
    }
    const char *const fromEnd = from + (end - (plus ? mantissa : begin));
    double result = 0;
    const auto [used, ec] = std::from_chars(from, fromEnd, result);
    if (ec == std::errc::result_out_of_range) {
        // Too small reads as zero. Too large fails, except up to the largest
        // double's own 15-digit text, which the writer makes for it. The
        // first significant digit stands at 10^(power + significant - 1).
        if (power + significant - 1 >= 0) {
            if (!atMostLargestText(digitValue, significant, exact, power))
                return false;
            result = std::numeric_limits<double>::max();
            value = minus ? -result : result;
            return true;
        }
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
    if (!TryTextToFloat(text, decimal, value)) {
        // A whole file's worth of one line would make a message no box can
        // show: a long text is quoted by its start, the cut marked.
        constexpr qsizetype quoted = 200;
        QString shown = QuotedBytes(text, quoted);
        if (text.size() > quoted)
            shown += QChar(0x2026);
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(shown));
    }
    return value;
}
