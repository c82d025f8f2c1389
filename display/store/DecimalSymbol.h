#pragma once

// The decimal symbol of the user's regional settings (QLocale::system()).
// Store files are 8-bit text with one character per symbol, so a symbol that
// is not a single printable ASCII character, or one the number grammar uses
// otherwise (a digit, a sign, "E"), falls back to ".".
char SystemDecimalSymbol();
