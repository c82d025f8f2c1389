#pragma once

#include "BoardPacket.h"

#include <QMetaType>
#include <QtGlobal>
#include <array>

// One good 28-byte packet as the pipeline hands it on (recording, logging,
// publishing), whatever the plot switch and the channel boxes say.
struct DecodedPacket {
    // Running number of good packets since the pipeline started, from 0; it
    // moves for every good packet, unlike the plot's SampleIndex.
    quint64 number = 0;
    // The packet's time (ns, QElapsedTimer's monotonic clock): its read's
    // time less the line time of the bytes after it; strictly rising.
    qint64 timeNs = 0;
    // When the port read the chunk that brought the packet's last byte.
    qint64 readTimeNs = 0;
    // The eight scaled values, in volts.
    std::array<float, ChannelCount> values{};
    // The packet's bytes as received.
    std::array<char, PacketSize> bytes{};
};
Q_DECLARE_METATYPE(DecodedPacket)
