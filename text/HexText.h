#pragma once

#include <QByteArray>

// Conversions between byte strings and hexadecimal text. They look at bytes
// only and know nothing of lines or character sets.

// One byte per pair of hexadecimal digits (either case), pairs taken from the
// first character with nothing between them; a last unpaired character is
// ignored. Throws EConvertError "'$xy' is not a valid integer value" at the
// first pair that is not two hexadecimal digits; no partial result.
QByteArray HexToBytes(const QByteArray &text);

// Two upper-case digits and one space per byte, a space after the last too.
QByteArray BytesToHex(const QByteArray &bytes);

// The text with every space (0x20) removed; tabs and line breaks stay.
QByteArray StripSpaces(const QByteArray &text);
