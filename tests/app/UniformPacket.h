#pragma once

#include <QByteArray>

// A good packet whose eight samples are all `raw` (24-bit, most significant
// byte first).
inline QByteArray UniformPacket(qint32 raw)
{
    QByteArray p(28, '\0');
    p[0] = 'U';
    for (int n = 1; n <= 8; ++n) {
        p[3 * n] = char((raw >> 16) & 0xFF);
        p[3 * n + 1] = char((raw >> 8) & 0xFF);
        p[3 * n + 2] = char(raw & 0xFF);
    }
    p[27] = '\r';
    return p;
}
