#pragma once

#include <QtGlobal>

// A snapshot of the publisher's queue and link.
struct PublishStats {
    bool connected = false;
    qint64 queuedBytes = 0;
    int queuedBatches = 0;
    quint64 publishedBatches = 0; // acknowledged (QoS 1) or written (QoS 0)
    quint64 droppedBatches = 0;   // the queue was full
    quint64 droppedPackets = 0;
};

// The run's counts the status reports besides the publisher's own.
struct LogCounts {
    quint64 packets = 0;
    quint64 discards = 0;
    quint64 bytes = 0;
};
