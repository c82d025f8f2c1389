/*
 * Writes samples in the board's packet layout: EncodePacket sets the framing bytes and has
 * EncodeSample place each channel's sample.
 */
#include "BoardPacket.h"

void EncodeSample(qint32 sample, int k, char *packet)
{
    // Negative samples keep their two's-complement bits: -1 gives FF FF FF.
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
