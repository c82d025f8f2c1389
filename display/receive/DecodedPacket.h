#pragma once

#include "BoardPacket.h"

#include <QMetaType>
#include <QtGlobal>
#include <array>

// One good 28-byte packet as the receive path hands it to its listeners
// (recording, statistics), whatever the plot switch and the channel boxes say.
struct DecodedPacket {
    // Running number of good packets since the program started, from 0; it
    // moves for every good packet, unlike the plot's SampleIndex.
    quint64 number = 0;
    // Monotonic clock (QElapsedTimer's clock, nanoseconds) of the read that
    // brought the packet's last byte.
    qint64 readTimeNs = 0;
    // The eight scaled values, in volts.
    std::array<float, ChannelCount> values{};
};
Q_DECLARE_METATYPE(DecodedPacket)
