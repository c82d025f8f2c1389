#pragma once

#include <QtGlobal>

// The decoder's counters. GoodCount and DiscardCount are signed 32-bit and wrap
// from 2,147,483,647 to -2,147,483,648 (the increments go through unsigned
// arithmetic so the wrap is defined behaviour). SampleIndex, the x of the next
// plotted packet, is unsigned 64-bit and only moves forward: it never wraps in
// any run, so x always matches the packets plotted.
struct PacketCounters {
    qint32 GoodCount = 0;
    qint32 DiscardCount = 0;
    quint64 SampleIndex = 0;

    static qint32 Next(qint32 v) { return qint32(quint32(v) + 1u); }
    void CountGood() { GoodCount = Next(GoodCount); }
    void CountDiscard() { DiscardCount = Next(DiscardCount); }
    void AdvanceSample() { ++SampleIndex; }
};
