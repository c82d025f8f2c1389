#pragma once

#include <QChar>

// The character drawn for a byte of the memo. Printable bytes show as their
// Latin-1 character; control bytes, which would draw nothing, show as a
// visible symbol so no byte is hidden. Line break bytes are never drawn.
QChar MemoGlyph(uchar byte);

// Drawn instead where the font has no glyph for MemoGlyph's choice.
inline constexpr char16_t MemoPlaceholder = 0x25AF; // a white vertical rectangle

