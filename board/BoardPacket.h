#pragma once

#include "SampleScale.h"

#include <QtGlobal>
#include <array>

// The board's data packet: 28 bytes, the start byte "U", two bytes the
// receiver does not read, eight 24-bit two's-complement samples most
// significant byte first (channel n, 1..8, at offsets 3n..3n+2) and the stop
// byte, a carriage return. Only the length tells a good packet: the receiver
// reads no other byte but the samples'.
inline constexpr int PacketSize = 28;
inline constexpr int ChannelCount = 8;
inline constexpr char PacketStart = 'U';
inline constexpr char PacketStop = '\r';
// Offset of channel k's (0..7) first sample byte.
constexpr int SampleOffset(int k) { return 3 * (k + 1); }

inline constexpr qint32 SampleMin = -0x800000;
inline constexpr qint32 SampleMax = 0x7FFFFF;

// Inline: the packet handler decodes eight samples a packet.

// Byte 1 + byte 2 * 256 + byte 3 * 65536 of a three-byte text: 0 .. 16,777,215.
inline qint32 CharsToInt(const char *text)
{
    const auto *b = reinterpret_cast<const unsigned char *>(text);
    return qint32(b[0]) | (qint32(b[1]) << 8) | (qint32(b[2]) << 16);
}

// A 24-bit two's-complement sample as a signed integer: SampleMin .. SampleMax.
inline qint32 SignExtend24(qint32 raw)
{
    return raw > SampleMax ? raw - 0x1000000 : raw;
}

// Channel k's (0..7) sample of a 28-byte packet.
inline qint32 DecodeSample(const char *packet, int k)
{
    const int at = SampleOffset(k);
    const char bytes[3] = {packet[at + 2], packet[at + 1], packet[at]};
    return SignExtend24(CharsToInt(bytes));
}

// The eight samples of a 28-byte packet.
inline std::array<qint32, ChannelCount> DecodeSamples(const char *packet)
{
    std::array<qint32, ChannelCount> samples{};
    for (int k = 0; k < ChannelCount; ++k)
        samples[size_t(k)] = DecodeSample(packet, k);
    return samples;
}

// The eight scaled values (see SampleScale.h) of a 28-byte packet.
inline std::array<float, ChannelCount> DecodeChannels(const char *packet)
{
    std::array<float, ChannelCount> values{};
    for (int k = 0; k < ChannelCount; ++k)
        values[size_t(k)] = ScaleSample(DecodeSample(packet, k));
    return values;
}

// Writes a sample (its low 24 bits) at channel k's offsets.
void EncodeSample(qint32 sample, int k, char *packet);
// Writes a whole packet: the start byte, the two unread bytes, the eight
// samples and the stop byte.
void EncodePacket(const qint32 *samples, char first, char second, char *packet);
