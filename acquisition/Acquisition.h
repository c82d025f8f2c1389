#pragma once

#include "DecodedPacket.h"
#include "PacketClock.h"
#include "PacketCounters.h"
#include "PlottedPackets.h"
#include "Recorder.h"
#include "StoreTransfers.h"
#include "TComDataPacket.h"
#include "TComPort.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <array>
#include <exception>
#include <memory>
#include <optional>

class FeedChannel;
class PageArena;
class PlotChannels;

// One board's acquisition: the port, the framer cutting its reads into
// packets, the packet handlers with their counters, the channels' data that
// the plot views show, the store-file transfers and the recorder. What
// happens is handed on as signals; no widget is involved, so a program
// without a window (a QCoreApplication) runs it as the window does.
//
// The framer's packets go to OnPacket and its discards to ComDataDiscard,
// on the owner's thread. The choices that steer them (echo, plot switch,
// channel states) are plain state here, set whenever the owner's controls
// change, so a packet reads them without asking anyone.
class Acquisition : public QObject {
    Q_OBJECT
public:
    enum class Echo { Off, Text, Hex };

    // With the eight designed channels; histories in the process's arena.
    explicit Acquisition(QObject *parent = nullptr);
    Acquisition(std::shared_ptr<PlotChannels> channels, PageArena &arena, QObject *parent = nullptr);
    ~Acquisition() override;

    TComPort &Port() { return m_port; }
    TComDataPacket &Framer() { return m_framer; }
    // The framer's settings for the board, written in this order: its port,
    // case folding, the start and stop strings and the size. The constructor
    // applies them; writing what is in force already changes nothing.
    void ApplyFramerSettings();

    Echo EchoMode() const { return m_echo; }
    void SetEcho(Echo echo) { m_echo = echo; }
    bool Plotting() const { return m_plotting; }
    void SetPlotting(bool on) { m_plotting = on; }
    // Channel k (0..7) is set: its points are kept, otherwise emptied.
    bool ChannelSet(int k) const { return m_channelSet & (1u << k); }
    void SetChannelSet(int k, bool set);

    PacketCounters &Counters() { return m_counters; }
    const PacketCounters &Counters() const { return m_counters; }
    // The time of the last good packet (ns, monotonic clock).
    qint64 LastPacketTimeNs() const { return m_lastTimeNs; }
    // The number the next good packet gets.
    quint64 NextPacketNumber() const { return m_number; }

    // The channels' data, shared with the views that show it.
    PlotChannels &Channels() { return *m_channels; }
    const std::shared_ptr<PlotChannels> &SharedChannels() const { return m_channels; }
    StoreTransfers &Transfers() { return m_transfers; }
    Recorder &Recording() { return m_recorder; }

    // The packet plotted at x; none for an x where no packet of this run was plotted.
    std::optional<PacketStamp> PacketAt(quint64 x) const { return m_plotted.At(x); }
    // The packet of channel k's point i; none for points restored from a
    // store file and for positions without a channel or point.
    std::optional<PacketStamp> PacketOfPoint(int k, qsizetype i) const;
    const PlottedPackets &Plotted() const { return m_plotted; }

    // A feed in place of the channels, for the tests that make a channel
    // fail mid-packet (no real channel does) and the decoder's benchmark;
    // null, as always outside them: the channels.
    void SetFeedChannel(FeedChannel *feed) { m_feed = feed; }

    // The framer's handlers. A packet of other than 28 bytes is a discard;
    // a good one is counted, echoed, and while plotting decoded and fed,
    // after which SampleIndex advances. An exception from a channel ends the
    // packet there and leaves OnPacket (SampleIndex stays).
    void OnPacket(QByteArrayView Str, qint64 readTimeNs = 0);
    void ComDataDiscard(QByteArrayView Str);

signals:
    void GoodCountChanged(quint64 count);
    void DiscardCountChanged(quint64 count);
    // The bytes to append to the memo for a good packet, while echoing.
    void Echoed(const QByteArray &bytes);
    // Every good 28-byte packet, whatever the plot switch and the channel
    // states say: its number, time, values and bytes. Built only while
    // something is connected (or a recording runs). Emitted inside OnPacket.
    void PacketDecoded(const DecodedPacket &packet);
    // Every chunk the port read, before the framer sees it.
    void BytesRead(const QByteArray &bytes, qint64 readTimeNs);
    // The framer has handled the chunk of the last BytesRead: its packets
    // and discards have all been signalled.
    void ReadHandled();
    // What a packet handler raised; the packets after it still flow.
    void ReceiveFailed(std::exception_ptr error);

protected:
    void connectNotify(const QMetaMethod &signal) override;
    void disconnectNotify(const QMetaMethod &signal) override;

private:
    void chunkRead(const QByteArray &bytes, qint64 readTimeNs);
    void feed(int k, quint64 x, float y, bool set);
    void feedChannel(int k, quint64 x, float y, bool set);
    void release(int k, bool saveFailed, const std::vector<StoreTransfers::HeldPoint> &held);

    // Registered with the port after the framer, so it hears of each read
    // once the framer is done with it.
    struct ReadEnd : ComLink {
        Acquisition *owner = nullptr;
        void RxBuf(const char *, qsizetype, qint64) override { emit owner->ReadHandled(); }
    };

    std::shared_ptr<PlotChannels> m_channels;
    TComPort m_port;
    TComDataPacket m_framer;
    ReadEnd m_readEnd;
    PacketCounters m_counters;
    PacketClock m_clock;
    PlottedPackets m_plotted;
    StoreTransfers m_transfers;
    Recorder m_recorder;
    // Points at the front of channels 1..8 that came from a store file.
    std::array<qsizetype, 8> m_restored{};
    // Whether PacketDecoded has a listener, kept up by the two notifications:
    // asking the connection list on every packet costs more than the rest of
    // a packet's bookkeeping. A stale true only builds a packet nobody takes.
    int m_decodedListeners = 0;
    quint64 m_number = 0; // of the next good packet; never reset
    qint64 m_lastTimeNs = 0;
    Echo m_echo = Echo::Off;
    bool m_plotting = true;
    quint32 m_channelSet = 0xFF;
    FeedChannel *m_feed = nullptr;
};
Q_DECLARE_METATYPE(std::exception_ptr)
