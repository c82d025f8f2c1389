#pragma once

#include "DecodedPacket.h"

// The time a packet is published with: the acquisition pipeline's packet
// time, which rises strictly (InfluxDB keeps one point per series and time),
// where DecodedPacket carries one, else the time of its read.
// (Templates, so the branch for the other shape of DecodedPacket is never
// compiled.)
template <typename Packet = DecodedPacket>
qint64 PacketTimeNs(const Packet &p)
{
    if constexpr (requires { p.timeNs; })
        return p.timeNs;
    else
        return p.readTimeNs;
}

// Sets both times, for code that makes packets (tests, tools).
template <typename Packet = DecodedPacket>
void SetPacketTimeNs(Packet &p, qint64 ns)
{
    p.readTimeNs = ns;
    if constexpr (requires { p.timeNs; })
        p.timeNs = ns;
}
