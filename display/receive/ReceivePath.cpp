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
    emit GoodCountChanged(m_counters.GoodCount);

    if (m_echo == Echo::Text)
        emit Echoed(bytes.toByteArray());
    else if (m_echo == Echo::Hex)
        emit Echoed(BytesToHex(bytes.toByteArray()));

    if (!m_decodedListened && !m_plotting)
        return;
    const auto values = DecodeChannels(bytes.data());
    if (m_decodedListened)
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

void ReceivePath::connectNotify(const QMetaMethod &signal)
{
    if (signal == QMetaMethod::fromSignal(&ReceivePath::PacketDecoded))
        m_decodedListened = true;
}

void ReceivePath::disconnectNotify(const QMetaMethod &signal)
{
    // An invalid method: all of this object's connections went at once.
    const QMetaMethod decoded = QMetaMethod::fromSignal(&ReceivePath::PacketDecoded);
    if (!signal.isValid() || signal == decoded)
        m_decodedListened = isSignalConnected(decoded);
}

void ReceivePath::Discard(QByteArrayView)
{
    m_counters.CountDiscard();
    emit DiscardCountChanged(m_counters.DiscardCount);
}
