#pragma once

#include "DecodedPacket.h"
#include "FeedChannel.h"
#include "PacketCounters.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>

// What becomes of each packet the framer hands out and of each run of bytes
// it discards: the counts, the echo, the plot feed and the decoded packet for
// anyone else who listens. The window's choices (echo, plot switch, channel
// boxes) are plain state here, set whenever a control changes, so a packet
// reads them without asking any widget.
//
// The plot is fed through FeedChannel, a direct call; an exception it raises
// ends the packet at that channel (the sample index stays) and leaves Packet().
class ReceivePath : public QObject {
    Q_OBJECT
public:
    enum class Echo { Off, Text, Hex };

    explicit ReceivePath(QObject *parent = nullptr) : QObject(parent) {}

    Echo EchoMode() const { return m_echo; }
    void SetEcho(Echo echo) { m_echo = echo; }
    bool Plotting() const { return m_plotting; }
    void SetPlotting(bool on) { m_plotting = on; }
    // Channel k (0..7) is set: its points are kept, otherwise emptied.
    bool ChannelSet(int k) const { return m_channels & (1u << k); }
    void SetChannelSet(int k, bool set);

    // Where decoded values go while plotting; none when null.
    void SetFeedChannel(FeedChannel *feed) { m_feed = feed; }

    // The read time of the last good packet: what a GoodCountChanged
    // listener reads to time the packet it was told of.
    qint64 LastReadTimeNs() const { return m_lastReadTimeNs; }

    PacketCounters &Counters() { return m_counters; }
    const PacketCounters &Counters() const { return m_counters; }

    // One packet of the framer, with the read time of its last byte.
    void Packet(QByteArrayView bytes, qint64 readTimeNs);
    // One run of discarded bytes; only counted.
    void Discard(QByteArrayView bytes);

signals:
    void GoodCountChanged(qint32 count);
    void DiscardCountChanged(qint32 count);
    // The bytes to append to the memo for a good packet, while echoing.
    void Echoed(const QByteArray &bytes);
    // Every good 28-byte packet, whatever the plot switch and channel boxes
    // say. Built only while something is connected.
    void PacketDecoded(const DecodedPacket &packet);

protected:
    void connectNotify(const QMetaMethod &signal) override;
    void disconnectNotify(const QMetaMethod &signal) override;

private:
    PacketCounters m_counters;
    // Whether PacketDecoded has a listener, kept up by the two notifications:
    // asking the connection list on every packet costs more than the rest of
    // a packet's bookkeeping. A stale true only builds a packet nobody takes.
    int m_decodedListeners = 0; // connections to PacketDecoded
    // Running number of the next good packet; unlike GoodCount it is never
    // reset and never wraps.
    quint64 m_number = 0;
    qint64 m_lastReadTimeNs = 0;
    Echo m_echo = Echo::Off;
    bool m_plotting = true;
    quint32 m_channels = 0xFF;
    FeedChannel *m_feed = nullptr;
};
