/*
 * Turns a packet's raw bytes into volts, channel by channel: bytes to integer, sign, then scale.
 */
#include "PacketDecoder.h"

qint32 CharsToInt(const char *text)
{
    const auto *b = reinterpret_cast<const unsigned char *>(text);
    return qint32(b[0]) | (qint32(b[1]) << 8) | (qint32(b[2]) << 16);
}

qint32 SignExtend24(qint32 raw)
{
    // 0xFFFFFF becomes 16,777,215 - 16,777,216 = -1.
    return raw > 0x7FFFFF ? raw - 0x1000000 : raw;
}

float ScaleSample(qint32 sample)
{
    // The product is exact in 32 bits; the quotient is rounded once, from double.
    return static_cast<float>(static_cast<double>(3 * sample) / 10'000'000.0);
}

std::array<float, ChannelCount> DecodeChannels(const char *packet)
{
    std::array<float, ChannelCount> values{};
    for (int n = 1; n <= ChannelCount; ++n) {
        // CharsToInt wants the lowest byte first, so the packet's order is reversed; channel 1
        // takes offsets 5, 4, 3.
        const char bytes[3] = {packet[3 * n + 2], packet[3 * n + 1], packet[3 * n]};
        values[n - 1] = ScaleSample(SignExtend24(CharsToInt(bytes)));
    }
    return values;
}
