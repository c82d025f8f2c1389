#include "Acquisition.h"

#include "BoardPacket.h"
#include "CharacterBits.h"
#include "FeedChannel.h"
#include "HexText.h"
#include "PageArena.h"
#include "PlotChannels.h"

#include <QMetaMethod>
#include <cstring>

Acquisition::Acquisition(QObject *parent)
    : Acquisition(PlotChannels::Designed(), PageArena::Default(), parent)
{
}

Acquisition::Acquisition(std::shared_ptr<PlotChannels> channels, PageArena &arena, QObject *parent)
    : QObject(parent),
      m_channels(std::move(channels)),
      m_plotted(arena),
      m_transfers([this](int k) -> ChannelPoints & { return m_channels->Channel(k); },
                  [this](int k, bool failed, const auto &held) { release(k, failed, held); })
{
    m_port.setObjectName(QStringLiteral("ComPort1"));
    // The framer's design-time values: stored, nothing flushed.
    m_framer.BeginLoading();
    m_framer.SetCaseInsensitive(true);
    m_framer.SetIncludeStrings(true);
    m_framer.SetSize(PacketSize);
    m_framer.EndLoading();
    // A handler's failure is reported and goes no further: the framer goes
    // on with the packets after it.
    m_framer.OnPacket = [this](QByteArrayView Str, qint64 readTimeNs) {
        try {
            OnPacket(Str, readTimeNs);
        } catch (...) {
            emit ReceiveFailed(std::current_exception());
        }
    };
    m_framer.OnDiscard = [this](QByteArrayView Str) {
        try {
            ComDataDiscard(Str);
        } catch (...) {
            emit ReceiveFailed(std::current_exception());
        }
    };
    // A device gone away ends its stream: the bytes the framer holds will
    // never complete a packet, and joined to the next device's stream they
    // would frame a misaligned one. They go as one discard now.
    connect(&m_port, &TComPort::RxError, this, [this] {
        if (!m_port.Connected())
            m_framer.Flush();
    });
    // Emitted before the framer sees the chunk: the clock learns where it ends.
    connect(&m_port, &TComPort::ChunkRead, this, &Acquisition::chunkRead, Qt::DirectConnection);
    // A restored channel's live points, held ones first, follow a gap.
    connect(&m_transfers, &StoreTransfers::Restored, this, [this](int k, qsizetype points) {
        if (k >= 0 && k < int(m_restored.size()))
            m_restored[size_t(k)] = points;
        if (k >= 0 && k < m_channels->Count())
            m_channels->Channel(k).MarkRestored();
    });
    // The live channels' x has the times of the packets plotted there; the
    // channels may outlive this, so the timeline goes with it (destructor).
    m_channels->SetTimeline(std::shared_ptr<const XTimeline>(std::shared_ptr<void>(), &m_plotted));
    ApplyFramerSettings();
    m_readEnd.owner = this;
    m_port.RegisterLink(&m_readEnd);
}

Acquisition::~Acquisition()
{
    // The framer withdraws from the port, and the port's last reads reach
    // nothing here, before the port closes with its member.
    m_framer.SetComPort(nullptr);
    m_port.UnregisterLink(&m_readEnd);
    m_port.disconnect(this);
    if (m_channels->Timeline() == &m_plotted)
        m_channels->SetTimeline(nullptr);
}

void Acquisition::ApplyFramerSettings()
{
    m_framer.SetComPort(&m_port);
    m_framer.SetCaseInsensitive(true);
    m_framer.SetStartString(QByteArrayView(&PacketStart, 1));
    m_framer.SetStopString(QByteArrayView(&PacketStop, 1));
    m_framer.SetSize(PacketSize);
}

void Acquisition::SetChannelSet(int k, bool set)
{
    const quint32 bit = 1u << k;
    m_channelSet = set ? m_channelSet | bit : m_channelSet & ~bit;
}

void Acquisition::chunkRead(const QByteArray &bytes, qint64 readTimeNs)
{
    // The line may be set up anew while open, so the byte time is taken per read.
    m_clock.SetLine(CharacterBits(m_port.DataBits(), m_port.Parity().Bits, m_port.StopBits()),
                    BaudRateValue(m_port.BaudRate(), m_port.CustomBaudRate()));
    m_clock.Read(bytes.size(), readTimeNs);
    m_recorder.AddBytes(bytes); // while recording raw bytes
    emit BytesRead(bytes, readTimeNs);
}

void Acquisition::OnPacket(QByteArrayView Str, qint64 readTimeNs)
{
    if (Str.size() != PacketSize) {
        ComDataDiscard(Str);
        return;
    }
    ++m_counters.good;
    const quint64 number = m_number++;
    const qint64 timeNs = m_clock.Packet(PacketSize, readTimeNs);
    m_lastTimeNs = timeNs;
    emit GoodCountChanged(m_counters.good);

    if (m_echo == Echo::Text)
        emit Echoed(Str.toByteArray());
    else if (m_echo == Echo::Hex)
        emit Echoed(BytesToHex(Str.toByteArray()));

    const bool recording = m_recorder.Recording();
    if (m_decodedListeners == 0 && !recording && !m_plotting)
        return;
    const auto values = DecodeChannels(Str.data());
    if (m_decodedListeners > 0 || recording) {
        DecodedPacket p{number, timeNs, readTimeNs, values, {}};
        std::memcpy(p.bytes.data(), Str.data(), PacketSize);
        if (recording)
            m_recorder.AddPacket(p);
        if (m_decodedListeners > 0)
            emit PacketDecoded(p);
    }

    if (!m_plotting)
        return;
    const quint64 x = m_counters.SampleIndex;
    if (m_transfers.AnyBusy() || m_feed) {
        for (int k = 0; k < ChannelCount; ++k)
            feed(k, x, values[size_t(k)], ChannelSet(k));
    } else {
        for (int k = 0; k < ChannelCount; ++k)
            feedChannel(k, x, values[size_t(k)], ChannelSet(k));
    }
    m_plotted.Append(x, number, timeNs);
    ++m_counters.SampleIndex;
}

void Acquisition::ComDataDiscard(QByteArrayView Str)
{
    m_clock.Skip(Str.size());
    ++m_counters.discard;
    emit DiscardCountChanged(m_counters.discard);
}

void Acquisition::feed(int k, quint64 x, float y, bool set)
{
    // Held while the channel's store file is in transfer, fed after it.
    if (m_transfers.Hold(k, x, y))
        return;
    if (m_feed)
        m_feed->Feed(k, x, y, set);
    else
        feedChannel(k, x, y, set);
}

void Acquisition::feedChannel(int k, quint64 x, float y, bool set)
{
    // A position the user removed in the editor is skipped, so reception goes on.
    if (set) {
        m_channels->Append(k, double(x), double(y));
    } else if (k < m_channels->Count()) {
        m_channels->Channel(k).Clear();
        m_restored[size_t(k)] = 0;
    }
}

void Acquisition::release(int k, bool saveFailed, const std::vector<StoreTransfers::HeldPoint> &held)
{
    // A failed save leaves the channel live, with its points.
    if (saveFailed)
        SetChannelSet(k, true);
    else if (k >= 0 && k < int(m_restored.size()) && k < m_channels->Count()
             && m_channels->Channel(k).Count() == 0)
        m_restored[size_t(k)] = 0;
    const bool set = ChannelSet(k);
    for (const StoreTransfers::HeldPoint &h : held) {
        if (m_feed)
            m_feed->Feed(k, h.x, h.y, set);
        else
            feedChannel(k, h.x, h.y, set);
    }
}

std::optional<PacketStamp> Acquisition::PacketOfPoint(int k, qsizetype i) const
{
    if (k < 0 || k >= m_channels->Count())
        return std::nullopt;
    const auto &channel = m_channels->Channel(k);
    if (i < 0 || i >= channel.Count())
        return std::nullopt;
    if (k < int(m_restored.size()) && i < m_restored[size_t(k)])
        return std::nullopt;
    const PlotPoint p = channel.Point(i);
    if (p.null || p.x < 0)
        return std::nullopt;
    return m_plotted.At(quint64(p.x));
}

// Qt may call these with its connection lock held (from a destructor, say),
// so they only count: asking Qt whether the signal is connected here could
// wait for that lock forever.
void Acquisition::connectNotify(const QMetaMethod &signal)
{
    if (signal == QMetaMethod::fromSignal(&Acquisition::PacketDecoded))
        ++m_decodedListeners;
}

void Acquisition::disconnectNotify(const QMetaMethod &signal)
{
    // An invalid method (all connections at once) says nothing of which went:
    // packets keep being built, which costs a little and misses no one.
    if (signal == QMetaMethod::fromSignal(&Acquisition::PacketDecoded) && m_decodedListeners > 0)
        --m_decodedListeners;
}
