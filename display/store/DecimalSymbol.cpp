/*
 * Reduces the system locale's decimal point to one char usable in number text, with '.' for
 * whatever does not fit.
 */
#include "DecimalSymbol.h"

#include <QLocale>

char SystemDecimalSymbol()
{
    const QString symbol = QLocale::system().decimalPoint();
    if (symbol.size() != 1)
        return '.';
    const char16_t c = symbol.front().unicode();
    if (c <= 0x20 || c >= 0x7F || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == 'e'
        || c == 'E')
        return '.';
    return static_cast<char>(c);
}
