#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <deque>

// The batches on their way to the broker, in order, bounded in bytes. A
// batch counts from the moment it is made until the broker acknowledges it
// (QoS 1) or it is handed to the socket (QoS 0); a batch that does not fit is
// dropped and counted. Not thread-safe: the publisher guards it.
class PublishQueue {
public:
    explicit PublishQueue(qint64 maxBytes) : m_maxBytes(maxBytes) {}

    // Appends a batch of packetCount packets; false when it was dropped.
    bool Push(QByteArray payload, quint64 packetCount);

    // The oldest batch not yet handed to the client library, or null.
    const QByteArray *NextUnsent();
    // The batch NextUnsent gave was handed over as message mid.
    void MarkSent(int mid);
    // Message mid is through (acknowledged, or written at QoS 0): its bytes
    // leave the queue. Unknown ids are ignored.
    void Done(int mid);
    // The connection was lost with what the library still held for it (QoS
    // 0): those batches are sent again, in their order.
    void ResendUnfinished();

    qint64 Bytes() const { return m_bytes; }
    int Batches() const { return int(m_entries.size()); }
    // Handed over and not yet through.
    int InFlight() const { return m_inFlight; }
    quint64 DroppedBatches() const { return m_droppedBatches; }
    quint64 DroppedPackets() const { return m_droppedPackets; }
    quint64 DoneBatches() const { return m_doneBatches; }

private:
    struct Entry {
        QByteArray payload;
        int mid = -1; // -1: not handed over
        bool done = false;
    };
    const qint64 m_maxBytes;
    std::deque<Entry> m_entries;
    std::size_t m_nextUnsent = 0;
    qint64 m_bytes = 0;
    int m_inFlight = 0;
    quint64 m_droppedBatches = 0;
    quint64 m_droppedPackets = 0;
    quint64 m_doneBatches = 0;
};
