#pragma once

#include "PacketGenerator.h"
#include "StreamSource.h"

#include <QtGlobal>
#include <atomic>
#include <functional>
#include <vector>

class PseudoTerminal;

struct StreamOptions {
    // Bits per second at 10 bits per byte; UnpacedRate sends as fast as the
    // reader takes the bytes, FollowLineRate paces at what the reader set on
    // the device.
    static constexpr qint64 UnpacedRate = 0;
    static constexpr qint64 FollowLineRate = -1;
    qint64 BitRate = 115200;
    qint64 Packets = -1;  // stop after this many packets; -1 for no limit
    double Seconds = 0.0; // stop after this much time with a reader; 0 for no limit
    int ChunkMs = 4;      // paced bytes go out in one write this often
    // After the last packet, keep the device until the reader closes it, at
    // most this long: closing a pseudo-terminal drops what its reader has not
    // read yet.
    double LingerSeconds = 0.0;
    // One fault this often (0 never), cycling through the kinds in the mask.
    double FaultEverySeconds = 0.0;
    unsigned PeriodicFaults = unsigned(PacketFault::NoiseBurst);
};

struct StreamTotals {
    qint64 Packets = 0;      // whole packets put on the line
    qint64 Bytes = 0;        // bytes put on the line
    qint64 LostBytes = 0;    // of those, lost: the reader's buffer was full or it closed
    qint64 ReceivedBytes = 0;
    double Seconds = 0.0;    // time spent streaming with a reader present
    qint64 ReadersGone = 0;  // times a reader closed the device and streaming paused
};

// Plays a serial device on the master of a pseudo-terminal: the source's
// pieces go out while some reader has the slave open, paused otherwise;
// whatever the reader writes is read and handed to the receive handler (or
// dropped). Paced output goes out in chunks of a few milliseconds as a UART
// driver delivers it; bytes the reader's buffer cannot take are lost, as on a
// line without flow control. Unpaced output waits for the reader instead.
class PtyStreamer {
public:
    PtyStreamer(PseudoTerminal &pty, StreamSource &source);
    ~PtyStreamer();
    PtyStreamer(const PtyStreamer &) = delete;
    PtyStreamer &operator=(const PtyStreamer &) = delete;

    // Called on the streaming thread with each read; set it before Run.
    using RxHandler = std::function<void(const char *data, qsizetype n)>;
    void SetRxHandler(RxHandler handler) { m_rx = std::move(handler); }

    // Streams until a limit of the options is reached or Stop is called.
    StreamTotals Run(const StreamOptions &options);

    // From any thread, and from a signal handler. Stop is final.
    void SetBitRate(qint64 bitRate);
    void Stop();
    StreamTotals Totals() const;

private:
    qint64 currentRate() const;
    qsizetype fill(qsizetype n);
    bool writeOut(bool dropRest);
    void drainInput();
    void waitFor(qint64 ns, short masterEvents);
    void wake();
    void queuePeriodicFault();

    PseudoTerminal &m_pty;
    StreamSource &m_gen;
    RxHandler m_rx;
    int m_wake = -1;
    std::atomic<bool> m_stop = false;
    std::atomic<qint64> m_rate = 115200;

    std::atomic<qint64> m_packets = 0;
    std::atomic<qint64> m_bytes = 0;
    std::atomic<qint64> m_lost = 0;
    std::atomic<qint64> m_received = 0;
    std::atomic<qint64> m_streamNs = 0;
    std::atomic<qint64> m_readersGone = 0;

    // The packet being sent, as the generator wrote it.
    char m_cur[StreamSource::MaxPieceBytes] = {};
    int m_curPos = 0;
    int m_curLen = 0;
    qint64 m_made = 0;
    qint64 m_limit = -1;
    bool m_finishing = false;

    // The bytes of one write, and where the packets in it end.
    std::vector<char> m_out;
    qsizetype m_outPos = 0;
    qsizetype m_outLen = 0;
    std::vector<qsizetype> m_ends;
    std::size_t m_endsDone = 0;

    unsigned m_faultMask = 0;
    int m_nextFault = 0;
    std::vector<char> m_in;
};
