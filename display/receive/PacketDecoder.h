#pragma once

#include <QByteArray>
#include <array>

// Layout of a data packet: 28 bytes, "U", two unread bytes, eight 24-bit
// samples most significant byte first (channel n at offsets 3n..3n+2), stop byte.
inline constexpr int PacketSize = 28;
inline constexpr int ChannelCount = 8;

// Byte 1 + byte 2 * 256 + byte 3 * 65536 of a three-byte text: 0 .. 16,777,215.
qint32 CharsToInt(const char *text);

// A 24-bit two's-complement sample as a signed integer: -8,388,608 .. 8,388,607.
qint32 SignExtend24(qint32 raw);

// raw * 3 / 10,000,000, rounded once to single precision.
float ScaleSample(qint32 sample);

// The eight scaled channel values of a 28-byte packet.
std::array<float, ChannelCount> DecodeChannels(const char *packet);
