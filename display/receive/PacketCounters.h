#pragma once

#include <QtGlobal>

// The decoder's counters. GoodCount and DiscardCount are signed 32-bit and wrap
// from 2,147,483,647 to -2,147,483,648; SampleIndex is unsigned 16-bit and wraps
// from 65,535 to 0. The increments go through unsigned arithmetic so the wrap is
// defined behaviour.
struct PacketCounters {
    qint32 GoodCount = 0;
    qint32 DiscardCount = 0;
    quint16 SampleIndex = 0;

    static qint32 Next(qint32 v) { return qint32(quint32(v) + 1u); }
    void CountGood() { GoodCount = Next(GoodCount); }
    void CountDiscard() { DiscardCount = Next(DiscardCount); }
    void AdvanceSample() { SampleIndex = quint16(SampleIndex + 1u); }
};
