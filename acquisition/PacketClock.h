#pragma once

#include <QtGlobal>
#include <vector>

// The time of each good packet, in nanoseconds on the monotonic clock.
//
// The port reads what has arrived in chunks; a chunk's read time is when its
// last byte was already there. A packet whose last byte lies n bytes before
// the end of its chunk arrived about n byte times earlier, so its time is the
// read time less n times the line's byte time (start, data, parity and stop
// bits over the bit rate). Each time is then at least the previous packet's
// time + 1 ns, so the times rise strictly: at line rate that never binds and
// a packet stays within one read's span (its bytes' time on the line) ahead
// of its read time; it binds where a pseudo-terminal delivers faster than its
// nominal rate, or where several reads' packets would otherwise overlap.
//
// The positions count every byte read (Read) and every byte the framer
// handed out (Packet, Skip), in stream order. Bytes handed out that no read
// announced (a framer fed directly) take the time they come with.
class PacketClock {
public:
    // Bits per character and bits per second; a rate of 0 back-dates nothing.
    void SetLine(double bitsPerCharacter, qint64 bitRate);
    double ByteTimeNs() const { return m_byteNs; }

    // A read of `bytes` bytes at readTimeNs.
    void Read(qint64 bytes, qint64 readTimeNs);
    // `bytes` bytes handed out untimed: a discard, a short packet.
    void Skip(qint64 bytes) { m_consumed += bytes; }
    // The next `bytes` bytes are a good packet: its time. readTimeNs is the
    // read time the framer gave it, used when no read announced its bytes.
    qint64 Packet(qint64 bytes, qint64 readTimeNs)
    {
        if (m_head == m_marks.size()) {
            m_consumed = m_received;
            return next(readTimeNs);
        }
        return timed(bytes, readTimeNs);
    }

    qint64 LastNs() const { return m_last; }

private:
    qint64 timed(qint64 bytes, qint64 readTimeNs);
    qint64 next(qint64 t)
    {
        if (m_any && t <= m_last)
            t = m_last + 1;
        m_last = t;
        m_any = true;
        return t;
    }

    struct Mark {
        qint64 end = 0; // stream position after the chunk's last byte
        qint64 bytes = 0;
        qint64 readTimeNs = 0;
    };
    // Chunks not yet handed out are m_marks[m_head..]; the spent ones before
    // m_head go when they outnumber the rest.
    std::vector<Mark> m_marks;
    size_t m_head = 0;
    qint64 m_received = 0;
    qint64 m_consumed = 0;
    double m_byteNs = 0.0;
    qint64 m_last = 0;
    bool m_any = false;
};
