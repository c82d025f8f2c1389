#pragma once

#include "DecodedPacket.h"

#include <QList>
#include <span>

// Gathers packets into the batches one message carries: a batch closes with
// its 1,024th packet, or 50 ms after its first arrived, whichever comes
// first. Times are the caller's clock (nanoseconds), so tests can drive it.
class PacketBatcher {
public:
    static constexpr int MaxPackets = 1024;
    static constexpr qint64 MaxAgeNs = 50'000'000;

    PacketBatcher() { m_packets.reserve(MaxPackets); }

    // Adds one packet; true when the batch is full and must be taken.
    bool Add(const DecodedPacket &packet, qint64 nowNs)
    {
        if (m_packets.isEmpty())
            m_startNs = nowNs;
        m_packets.append(packet);
        return m_packets.size() >= MaxPackets;
    }
    // Whether the batch holds packets and its time is up.
    bool Due(qint64 nowNs) const { return !m_packets.isEmpty() && nowNs - m_startNs >= MaxAgeNs; }
    // When the batch's time is up (meaningless while it is empty).
    qint64 DueAtNs() const { return m_startNs + MaxAgeNs; }

    bool IsEmpty() const { return m_packets.isEmpty(); }
    std::span<const DecodedPacket> Packets() const { return m_packets; }
    void Clear() { m_packets.clear(); }

private:
    QList<DecodedPacket> m_packets;
    qint64 m_startNs = 0;
};
