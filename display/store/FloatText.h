#pragma once

#include <QByteArray>
#include <QByteArrayView>

// Numbers as the channel store files hold them.
//
// Writing uses the general format with 15 significant digits: fixed notation
// for decimal exponents -3 .. 15 (magnitudes 0.0001 up to below 10^15),
// otherwise scientific with "E" and an exponent without leading zeros, e.g.
// 3.00000010611257E-7. Trailing zeros are dropped, zero is "0", and there is
// never a group separator. The decimal symbol is a parameter; it must not be
// a digit, a sign or "E".
//
// Reading accepts exactly: an optional sign; digits with at most one decimal
// symbol among them; optionally "E" or "e", an optional sign and digits.
// Nothing else: no spaces, group separators, INF, NAN or hexadecimal.

// Room WriteFloatText needs at most.
inline constexpr int MaxFloatTextSize = 32;

// Writes the text of value at out and returns the end of it.
char *WriteFloatText(char *out, double value, char decimal);
QByteArray FloatToText(double value, char decimal);

// False when text is not a number of the grammar above, or too large for a
// double; a number too small for one reads as zero. A number above the
// largest double up to that double's 15-digit text, 1.79769313486232E308,
// reads as the largest double, so every text the writer makes reads back.
bool TryTextToFloat(QByteArrayView text, char decimal, double &value);

// Throws EConvertError "'<text>' is not a valid floating point value"; a text
// of more than 200 characters is quoted by its first 200 and "…".
double TextToFloat(QByteArrayView text, char decimal);
