#pragma once

#include <QtGlobal>

// The decoder's counters, in 64 bits: good packets, discards, and the x of
// the next plotted packet (SampleIndex), which moves only while plotting and
// never wraps in any run. The window shows the two counts as signed 32-bit
// numbers that wrap from 2,147,483,647 to -2,147,483,648.
struct PacketCounters {
    quint64 good = 0;
    quint64 discard = 0;
    quint64 SampleIndex = 0;

    // A count as the window shows it.
    static qint32 Shown(quint64 count) { return qint32(quint32(count)); }
    qint32 GoodCount() const { return Shown(good); }
    qint32 DiscardCount() const { return Shown(discard); }
};
