#pragma once

#include <QtGlobal>

// A line break in the memo is CR LF, a lone CR or a lone LF; each shows as one
// break and the bytes stay as they are.

inline bool IsBreakByte(char b)
{
    return b == '\r' || b == '\n';
}

// Length of the break that begins at pos: 2 for CR LF, 1 for a lone CR or LF,
// 0 when no break begins there.
inline int BreakLengthAt(const char *data, qint64 size, qint64 pos)
{
    if (pos >= size)
        return 0;
    if (data[pos] == '\n')
        return 1;
    if (data[pos] != '\r')
        return 0;
    return pos + 1 < size && data[pos + 1] == '\n' ? 2 : 1;
}

// Length of the break that ends at pos (the bytes just before it), 0 if none.
inline int BreakLengthBefore(const char *data, qint64 pos)
{
    if (pos <= 0)
        return 0;
    if (data[pos - 1] == '\r')
        return 1;
    if (data[pos - 1] != '\n')
        return 0;
    return pos >= 2 && data[pos - 2] == '\r' ? 2 : 1;
}

// True when pos lies between the CR and the LF of one CR LF break.
inline bool InsideCrLf(const char *data, qint64 size, qint64 pos)
{
    return pos > 0 && pos < size && data[pos - 1] == '\r' && data[pos] == '\n';
}
