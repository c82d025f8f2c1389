#include "ReceivePath.h"

#include "HexText.h"

#include <QMetaMethod>

void ReceivePath::SetChannelSet(int k, bool set)
{
    const quint32 bit = 1u << k;
    m_channels = set ? m_channels | bit : m_channels & ~bit;
}

void ReceivePath::Packet(QByteArrayView bytes, qint64 readTimeNs)
{
    if (bytes.size() != PacketSize) {
        Discard(bytes);
        return;
    }
    m_counters.CountGood();
    const quint64 number = m_number++;
    m_lastReadTimeNs = readTimeNs;
    emit GoodCountChanged(m_counters.GoodCount);

    if (m_echo == Echo::Text)
        emit Echoed(bytes.toByteArray());
    else if (m_echo == Echo::Hex)
        emit Echoed(BytesToHex(bytes.toByteArray()));

    if (m_decodedListeners == 0 && !m_plotting)
        return;
    const auto values = DecodeChannels(bytes.data());
    if (m_decodedListeners > 0)
        emit PacketDecoded(DecodedPacket{number, readTimeNs, values});

    if (!m_plotting)
        return;
    const quint64 x = m_counters.SampleIndex;
    if (m_feed) {
        for (int k = 0; k < ChannelCount; ++k)
            m_feed->Feed(k, x, values[k], ChannelSet(k));
    }
    m_counters.AdvanceSample();
}

// Qt may call these with its connection lock held (from a destructor, say),
// so they only count: asking Qt whether the signal is connected here could
// wait for that lock forever.
void ReceivePath::connectNotify(const QMetaMethod &signal)
{
    if (signal == QMetaMethod::fromSignal(&ReceivePath::PacketDecoded))
        ++m_decodedListeners;
}

void ReceivePath::disconnectNotify(const QMetaMethod &signal)
{
    // An invalid method (all connections at once) says nothing of which went:
    // packets keep being built, which costs a little and misses no one.
    if (signal == QMetaMethod::fromSignal(&ReceivePath::PacketDecoded) && m_decodedListeners > 0)
        --m_decodedListeners;
}

void ReceivePath::Discard(QByteArrayView)
{
    m_counters.CountDiscard();
    emit DiscardCountChanged(m_counters.DiscardCount);
}
