#pragma once

#include "AddedTone.h"
#include "BoardPacket.h"
#include "StreamSource.h"

#include <QByteArray>

#include <QtGlobal>
#include <vector>

// The kinds of line damage the generator can put into its stream.
enum class PacketFault : quint8 {
    None = 0,
    NoiseBurst = 1,  // 1..MaxNoiseBytes stray bytes before an intact packet
    DroppedByte = 2, // one byte of the packet never arrives
    ShortFrame = 4,  // the packet is cut short and closed by a carriage return
};
inline constexpr unsigned AllPacketFaults = 1u | 2u | 4u;

struct PacketFaultCounts {
    qint64 NoiseBursts = 0;
    qint64 DroppedBytes = 0;
    qint64 ShortFrames = 0;
    qint64 Total() const { return NoiseBursts + DroppedBytes + ShortFrames; }
};

// Makes the measurement board's stream: 28-byte packets of "U", two counter
// bytes, eight 24-bit two's-complement samples most significant byte first,
// and a carriage return. Each channel carries its own waveform in its own band
// of the 24-bit range, channel 1 at the top and channel 8 at the bottom, with
// periods that suit a view of 100 packets:
//   1 sine (period 40 packets)          5 two-tone sum (80 and 12)
//   2 square (50)                       6 noise
//   3 triangle (60)                     7 slow ramp (400)
//   4 sawtooth (32)                     8 damped burst (every 100, ringing at 8)
// Everything follows from the seed: the noise channel and the faults.
//
// No byte between the start byte and the last byte is a carriage return, "U"
// or "u": a receiver that cuts at a carriage return when fewer than 28 bytes
// have arrived then never cuts a clean packet short, and after damage it finds
// the next packet's start at once. Samples that would hold such a byte are moved
// to the nearest value that does not (a step of at most 32768 in 8,388,608).
class PacketGenerator : public StreamSource {
public:
    static constexpr int PacketBytes = PacketSize;
    static constexpr int Channels = ChannelCount;
    static constexpr int MaxNoiseBytes = 48;
    // The most bytes one call of Next can write.
    static constexpr int MaxOutputBytes = PacketBytes + MaxNoiseBytes;
    static_assert(MaxOutputBytes <= MaxPieceBytes);

    explicit PacketGenerator(quint64 seed = 1);

    quint64 Seed() const { return m_seed; }

    // The sample of channel ch (0..7) in packet n, -8,388,608 .. 8,388,607.
    qint32 Sample(int ch, quint64 n) const;
    // The undamaged packet n, PacketBytes bytes.
    void WritePacket(quint64 n, char *out) const;
    // The undamaged packets 0 .. count - 1, back to back.
    QByteArray Packets(int count) const;
    // A packet of these eight samples, with the counter bytes of packet n.
    static void EncodeCountedPacket(quint64 n, const qint32 *samples, char *out);

    // Adds a sine to the waveforms, its frequency against packetRate (the
    // paced packets per second): packet n carries it at n / packetRate
    // seconds. A sample pushed beyond the 24-bit range is held at its end.
    void AddTone(const AddedTone &tone, double packetRate);

    // Damages each packet with probability rate (0..1), the kind picked at
    // random among kinds (a mask of PacketFault values).
    void SetFaults(unsigned kinds, double rate);
    // Damages the next packet this way, whatever the rate.
    void QueueFault(PacketFault kind) override { m_queued = kind; }

    struct Output {
        int Bytes = 0;
        PacketFault Fault = PacketFault::None;
    };
    // Writes the next packet as it goes onto the line, at most MaxOutputBytes.
    Output Next(char *out);
    int NextPiece(char *out) override { return Next(out).Bytes; }

    quint64 PacketsMade() const { return m_next; }
    const PacketFaultCounts &Faults() const { return m_faults; }

private:
    quint64 random();
    double uniform();
    PacketFault pickFault();

    quint64 m_seed = 1;
    quint64 m_state = 0;
    quint64 m_next = 0;
    unsigned m_kinds = 0;
    double m_rate = 0.0;
    PacketFault m_queued = PacketFault::None;
    PacketFaultCounts m_faults;
    struct Tone {
        AddedTone tone;
        double packetRate;
    };
    std::vector<Tone> m_tones;
};
