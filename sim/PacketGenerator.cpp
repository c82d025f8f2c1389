#include "PacketGenerator.h"

#include "BoardPacket.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

// Bytes a receiver could take for a packet boundary.
constexpr bool isBoundary(quint32 b)
{
    return b == 0x0D || b == 0x55 || b == 0x75;
}

// The 253 byte values that are not boundaries, in order: the digits of the
// packet counter.
constexpr std::array<quint8, 253> counterDigits = [] {
    std::array<quint8, 253> d{};
    int i = 0;
    for (quint32 b = 0; b < 256; ++b)
        if (!isBoundary(b))
            d[i++] = quint8(b);
    return d;
}();

quint64 splitmix(quint64 x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Moves v to the nearest 24-bit value none of whose bytes is a boundary. The
// boundary bytes are far from 0x00, 0x7F, 0x80 and 0xFF and have clean
// neighbours, so one step per byte is enough and never crosses the sign.
qint32 avoidBoundaries(qint32 v)
{
    quint32 u = quint32(v) & 0xFFFFFFu;
    for (int shift = 16; shift >= 0; shift -= 8) {
        if (!isBoundary((u >> shift) & 0xFFu))
            continue;
        const quint32 below = (1u << shift) - 1u;
        const quint32 low = u & below;
        if (low < (1u << shift) / 2)
            u = (u & ~below) - 1u; // the top of the byte below
        else
            u = (u | below) + 1u; // the bottom of the byte above
        break;
    }
    return qint32(u << 8) >> 8;
}

double phase(quint64 n, quint64 period)
{
    return double(n % period) / double(period);
}

double wave(int ch, quint64 n, quint64 seed)
{
    constexpr double twoPi = 2.0 * std::numbers::pi;
    switch (ch) {
    case 0: return std::sin(twoPi * phase(n, 40));
    case 1: return phase(n, 50) < 0.5 ? 0.8 : -0.8;
    case 2: return 1.0 - 4.0 * std::fabs(phase(n, 60) - 0.5);
    case 3: return 2.0 * phase(n, 32) - 1.0;
    case 4: return 0.6 * std::sin(twoPi * phase(n, 80)) + 0.4 * std::sin(twoPi * phase(n, 12));
    case 5: return double(splitmix(seed * 0x2545F4914F6CDD1Dull + n) >> 11) * 0x1p-52 - 1.0;
    case 6: return 2.0 * phase(n, 400) - 1.0;
    default: {
        const double t = double(n % 100);
        return std::exp(-t / 15.0) * std::sin(twoPi * t / 8.0);
    }
    }
}

} // namespace

PacketGenerator::PacketGenerator(quint64 seed)
    : m_seed(seed), m_state(splitmix(seed ^ 0x5DEECE66Dull))
{
}

qint32 PacketGenerator::Sample(int ch, quint64 n) const
{
    // Eight bands of an eighth of the range each, 90 % filled.
    constexpr double full = 8388608.0;
    const double centre = full * (7 - 2 * ch) / 8.0;
    const double half = 0.9 * full / 8.0;
    double v = centre + half * wave(ch, n, m_seed);
    for (const Tone &t : m_tones) {
        if (t.tone.channel >= 0 && t.tone.channel != ch)
            continue;
        // The phase kept to one cycle before it is scaled, so a long run keeps its precision.
        const double cycle = std::fmod(t.tone.hz * double(n), t.packetRate) / t.packetRate;
        v += t.tone.volts * 10'000'000.0 / 3.0 * std::sin(2.0 * std::numbers::pi * cycle);
    }
    v = std::clamp(v, -8388608.0, 8388607.0);
    return avoidBoundaries(qint32(std::lround(v)));
}

void PacketGenerator::AddTone(const AddedTone &tone, double packetRate)
{
    m_tones.push_back({tone, packetRate});
}

QByteArray PacketGenerator::Packets(int count) const
{
    QByteArray bytes(qsizetype(count) * PacketBytes, Qt::Uninitialized);
    for (int n = 0; n < count; ++n)
        WritePacket(quint64(n), bytes.data() + qsizetype(n) * PacketBytes);
    return bytes;
}

void PacketGenerator::WritePacket(quint64 n, char *out) const
{
    qint32 samples[Channels];
    for (int ch = 0; ch < Channels; ++ch)
        samples[ch] = Sample(ch, n);
    EncodeCountedPacket(n, samples, out);
}

void PacketGenerator::EncodeCountedPacket(quint64 n, const qint32 *samples, char *out)
{
    const quint64 count = n % (253u * 253u);
    EncodePacket(samples, char(counterDigits[count / 253]), char(counterDigits[count % 253]), out);
}

void PacketGenerator::SetFaults(unsigned kinds, double rate)
{
    m_kinds = kinds & AllPacketFaults;
    m_rate = std::clamp(rate, 0.0, 1.0);
}

quint64 PacketGenerator::random()
{
    m_state = splitmix(m_state);
    return m_state;
}

double PacketGenerator::uniform()
{
    return double(random() >> 11) * 0x1p-53;
}

PacketFault PacketGenerator::pickFault()
{
    if (m_queued != PacketFault::None) {
        const PacketFault f = m_queued;
        m_queued = PacketFault::None;
        return f;
    }
    if (m_kinds == 0 || m_rate <= 0.0 || uniform() >= m_rate)
        return PacketFault::None;
    PacketFault kinds[3];
    int n = 0;
    for (PacketFault f : {PacketFault::NoiseBurst, PacketFault::DroppedByte, PacketFault::ShortFrame})
        if (m_kinds & unsigned(f))
            kinds[n++] = f;
    return kinds[random() % unsigned(n)];
}

PacketGenerator::Output PacketGenerator::Next(char *out)
{
    const PacketFault fault = pickFault();
    Output o{0, fault};
    switch (fault) {
    case PacketFault::None:
        WritePacket(m_next, out);
        o.Bytes = PacketBytes;
        break;
    case PacketFault::NoiseBurst: {
        // Noise holds no start byte, so a receiver throws it away in one piece.
        const int len = 1 + int(random() % MaxNoiseBytes);
        for (int i = 0; i < len; ++i) {
            quint8 b;
            do
                b = quint8(random());
            while (b == 'U' || b == 'u');
            out[i] = char(b);
        }
        WritePacket(m_next, out + len);
        o.Bytes = len + PacketBytes;
        ++m_faults.NoiseBursts;
        break;
    }
    case PacketFault::DroppedByte: {
        char packet[PacketBytes];
        WritePacket(m_next, packet);
        const int drop = int(random() % PacketBytes);
        for (int i = 0, j = 0; i < PacketBytes; ++i)
            if (i != drop)
                out[j++] = packet[i];
        o.Bytes = PacketBytes - 1;
        ++m_faults.DroppedBytes;
        break;
    }
    case PacketFault::ShortFrame: {
        // "U", 0..25 of the packet's bytes, carriage return: 2..27 bytes.
        WritePacket(m_next, out);
        const int kept = 1 + int(random() % 26);
        out[kept] = PacketStop;
        o.Bytes = kept + 1;
        ++m_faults.ShortFrames;
        break;
    }
    }
    ++m_next;
    return o;
}
