#include "MemoGlyphs.h"

QChar MemoGlyph(uchar byte)
{
    if (byte < 0x20)
        return QChar(char16_t(0x2400 + byte)); // the control pictures, NUL to US
    if (byte == 0x7F)
        return QChar(char16_t(0x2421)); // DEL
    if (byte >= 0x80 && byte < 0xA0)
        return QChar(MemoPlaceholder); // C1 controls have no pictures of their own
    if (byte == 0xAD)
        return QChar(u'-'); // a soft hyphen would be drawn only at a break
    return QChar(char16_t(byte));
}
