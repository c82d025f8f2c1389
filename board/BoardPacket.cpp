#include "BoardPacket.h"

#include "SampleScale.h"

qint32 CharsToInt(const char *text)
{
    const auto *b = reinterpret_cast<const unsigned char *>(text);
    return qint32(b[0]) | (qint32(b[1]) << 8) | (qint32(b[2]) << 16);
}

qint32 SignExtend24(qint32 raw)
{
    return raw > SampleMax ? raw - 0x1000000 : raw;
}

qint32 DecodeSample(const char *packet, int k)
{
    const int at = SampleOffset(k);
    const char bytes[3] = {packet[at + 2], packet[at + 1], packet[at]};
    return SignExtend24(CharsToInt(bytes));
}

std::array<qint32, ChannelCount> DecodeSamples(const char *packet)
{
    std::array<qint32, ChannelCount> samples{};
    for (int k = 0; k < ChannelCount; ++k)
        samples[size_t(k)] = DecodeSample(packet, k);
    return samples;
}

std::array<float, ChannelCount> DecodeChannels(const char *packet)
{
    std::array<float, ChannelCount> values{};
    for (int k = 0; k < ChannelCount; ++k)
        values[size_t(k)] = ScaleSample(DecodeSample(packet, k));
    return values;
}

void EncodeSample(qint32 sample, int k, char *packet)
{
    const quint32 u = quint32(sample);
    const int at = SampleOffset(k);
    packet[at] = char(u >> 16);
    packet[at + 1] = char(u >> 8);
    packet[at + 2] = char(u);
}

void EncodePacket(const qint32 *samples, char first, char second, char *packet)
{
    packet[0] = PacketStart;
    packet[1] = first;
    packet[2] = second;
    for (int k = 0; k < ChannelCount; ++k)
        EncodeSample(samples[k], k, packet);
    packet[PacketSize - 1] = PacketStop;
}
