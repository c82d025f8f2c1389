#pragma once

#include <QtGlobal>
#include <array>

// Packets per second over a recent window (at most LongestWindowNs), from the
// read time of each packet.
// Packets that arrive in one read share its time, so the rate is taken
// between the first and the last read of the second rather than by counting.
// A ring of 10 ms slots: constant work per packet and nothing allocated.
class PacketRate {
public:
    static constexpr qint64 WindowNs = 1'000'000'000;
    static constexpr qint64 LongestWindowNs = 10'000'000'000;
    static constexpr qint64 SlotNs = 10'000'000;

    void Add(qint64 readTimeNs);
    // Over the window before nowNs; 0 when nothing came in it.
    double PerSecond(qint64 nowNs, qint64 windowNs = WindowNs) const;
    void Reset() { *this = PacketRate(); }

private:
    struct Slot {
        qint64 slot = -1;   // readTimeNs / SlotNs
        qint64 timeNs = 0;  // read time of its last packet
        quint64 total = 0;  // packets up to and including its last
        quint64 count = 0;  // packets in it
    };
    static constexpr int Slots = int(LongestWindowNs / SlotNs) + 2;
    std::array<Slot, Slots> m_slots{};
    int m_last = -1;
    quint64 m_total = 0;
};
