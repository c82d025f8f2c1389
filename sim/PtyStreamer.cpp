#include "PtyStreamer.h"

#include "PseudoTerminal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

constexpr qint64 NsPerSecond = 1'000'000'000;
// Unpaced writes, and the most one paced write may carry after a stall.
constexpr qsizetype UnpacedChunk = 64 * 1024;
constexpr qsizetype MaxPacedChunk = 256 * 1024;
// How often a stream without reader looks whether one has come.
constexpr qint64 ReaderPollNs = 5'000'000;
constexpr qint64 LineDown = -2;

qint64 now()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * NsPerSecond + ts.tv_nsec;
}

// Bytes a line at rate bit/s, 10 bits per byte, carries in ns nanoseconds.
qint64 bytesIn(qint64 ns, qint64 rate)
{
    return qint64(__int128(ns) * rate / (__int128(10) * NsPerSecond));
}

} // namespace

PtyStreamer::PtyStreamer(PseudoTerminal &pty, StreamSource &source)
    : m_pty(pty), m_gen(source), m_wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      m_out(std::size_t(MaxPacedChunk + StreamSource::MaxPieceBytes)), m_in(4096)
{
}

PtyStreamer::~PtyStreamer()
{
    if (m_wake >= 0)
        ::close(m_wake);
}

void PtyStreamer::SetBitRate(qint64 bitRate)
{
    m_rate.store(bitRate);
    wake();
}

void PtyStreamer::Stop()
{
    m_stop.store(true);
    wake();
}

void PtyStreamer::wake()
{
    const quint64 one = 1;
    if (m_wake >= 0)
        [[maybe_unused]] auto r = ::write(m_wake, &one, sizeof one);
}

StreamTotals PtyStreamer::Totals() const
{
    StreamTotals t;
    t.Packets = m_packets.load();
    t.Bytes = m_bytes.load();
    t.LostBytes = m_lost.load();
    t.ReceivedBytes = m_received.load();
    t.Seconds = double(m_streamNs.load()) / double(NsPerSecond);
    t.ReadersGone = m_readersGone.load();
    return t;
}

qint64 PtyStreamer::currentRate() const
{
    qint64 rate = m_rate.load();
    if (rate == StreamOptions::FollowLineRate)
        rate = m_pty.LineBitRate(); // 0 when the reader hung the line up
    else if (rate == StreamOptions::UnpacedRate)
        return rate;
    return rate > 0 ? rate : LineDown;
}

void PtyStreamer::queuePeriodicFault()
{
    if (m_faultMask == 0)
        return;
    for (int i = 0; i < 3; ++i) {
        const unsigned kind = 1u << ((m_nextFault + i) % 3);
        if (m_faultMask & kind) {
            m_gen.QueueFault(PacketFault(kind));
            m_nextFault = (m_nextFault + i + 1) % 3;
            return;
        }
    }
}

// Appends up to n bytes of the stream to the write buffer; fewer only when the
// stream is finishing.
qsizetype PtyStreamer::fill(qsizetype n)
{
    qsizetype produced = 0;
    while (produced < n) {
        if (m_curPos == m_curLen) {
            if (m_finishing || (m_limit >= 0 && m_made >= m_limit)) {
                m_finishing = true;
                break;
            }
            m_curLen = m_gen.NextPiece(m_cur);
            m_curPos = 0;
            if (m_curLen == 0) { // the source has ended
                m_finishing = true;
                break;
            }
            ++m_made;
        }
        const int take = int(std::min<qsizetype>(n - produced, m_curLen - m_curPos));
        std::memcpy(m_out.data() + m_outLen, m_cur + m_curPos, std::size_t(take));
        m_curPos += take;
        m_outLen += take;
        produced += take;
        if (m_curPos == m_curLen)
            m_ends.push_back(m_outLen);
    }
    return produced;
}

// Writes what the buffer holds. With dropRest what the reader cannot take now
// is lost; otherwise it waits in the buffer. True when the buffer is empty.
bool PtyStreamer::writeOut(bool dropRest)
{
    while (m_outPos < m_outLen) {
        const ssize_t w = ::write(m_pty.MasterFd(), m_out.data() + m_outPos,
                                  std::size_t(m_outLen - m_outPos));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            break;
        m_outPos += w;
        m_bytes += w;
    }
    if (dropRest && m_outPos < m_outLen) {
        m_lost += m_outLen - m_outPos;
        m_bytes += m_outLen - m_outPos;
        m_outPos = m_outLen;
    }
    while (m_endsDone < m_ends.size() && m_ends[m_endsDone] <= m_outPos) {
        ++m_endsDone;
        ++m_packets;
    }
    if (m_outPos < m_outLen)
        return false;
    m_outPos = m_outLen = 0;
    m_ends.clear();
    m_endsDone = 0;
    return true;
}

void PtyStreamer::drainInput()
{
    for (;;) {
        const ssize_t r = ::read(m_pty.MasterFd(), m_in.data(), m_in.size());
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return; // nothing waiting, or no reader (EIO)
        m_received += r;
        if (m_rx)
            m_rx(m_in.data(), r);
    }
}

// Sleeps up to ns, waking early for Stop and for the given events of the
// master (none while there is no reader: the master then reports a hang-up
// without end).
void PtyStreamer::waitFor(qint64 ns, short masterEvents)
{
    pollfd fds[2] = {{m_wake, POLLIN, 0}, {masterEvents ? m_pty.MasterFd() : -1, masterEvents, 0}};
    const timespec ts{time_t(ns / NsPerSecond), long(ns % NsPerSecond)};
    if (::ppoll(fds, 2, &ts, nullptr) > 0 && (fds[0].revents & POLLIN)) {
        quint64 v;
        [[maybe_unused]] auto r = ::read(m_wake, &v, sizeof v);
    }
}

StreamTotals PtyStreamer::Run(const StreamOptions &options)
{
    m_rate.store(options.BitRate);
    m_limit = options.Packets;
    m_made = 0;
    m_finishing = options.Packets == 0;
    m_faultMask = options.PeriodicFaults & AllPacketFaults;
    const qint64 chunkNs = qint64(std::max(1, options.ChunkMs)) * 1'000'000;
    const qint64 limitNs = qint64(options.Seconds * double(NsPerSecond));
    const qint64 faultNs = qint64(options.FaultEverySeconds * double(NsPerSecond));

    bool connected = false;
    qint64 streamNs = 0;    // time with a reader, up to lastTick
    qint64 lastTick = 0;
    qint64 nextFaultNs = faultNs;
    qint64 paceStart = 0;   // paced: the schedule runs from here at paceRate
    qint64 paceBytes = 0;
    qint64 paceRate = LineDown;

    while (!m_stop.load()) {
        drainInput();
        if (m_limit >= 0 && m_made >= m_limit && m_curPos == m_curLen)
            m_finishing = true;
        if (m_finishing && m_curPos == m_curLen && m_outPos == m_outLen)
            break;
        if (!m_pty.ReaderPresent()) {
            if (connected) {
                streamNs += now() - lastTick;
                m_streamNs = streamNs;
                connected = false;
                paceRate = LineDown;
                writeOut(true); // a closed device takes nothing
                ++m_readersGone;
            }
            waitFor(ReaderPollNs, 0);
            continue;
        }
        const qint64 t = now();
        if (connected)
            streamNs += t - lastTick;
        connected = true;
        lastTick = t;
        m_streamNs = streamNs;

        // When time runs out the line still carries what was due until the
        // limit, and after that only the rest of the packet under way.
        const bool timeUp = limitNs > 0 && streamNs >= limitNs;
        const qint64 paceNow = timeUp && !m_finishing ? t - (streamNs - limitNs) : t;
        if (faultNs > 0 && streamNs >= nextFaultNs) {
            queuePeriodicFault();
            nextFaultNs += faultNs;
        }

        const qint64 rate = currentRate();
        if (rate == StreamOptions::UnpacedRate) {
            m_finishing = m_finishing || timeUp;
            if (m_outPos == m_outLen)
                fill(UnpacedChunk);
            if (!writeOut(false))
                waitFor(50'000'000, POLLIN | POLLOUT);
            continue;
        }
        if (rate == LineDown) {
            m_finishing = m_finishing || timeUp;
            waitFor(chunkNs, POLLIN);
            continue;
        }
        if (m_outPos < m_outLen)
            writeOut(true); // left over from an unpaced write
        if (rate != paceRate) {
            paceRate = rate;
            paceStart = t;
            paceBytes = 0;
        }
        const qint64 due = bytesIn(paceNow - paceStart, rate) - paceBytes;
        if (due > 0) {
            const qsizetype n = std::min<qint64>(due, MaxPacedChunk);
            paceBytes += n;
            fill(n);
            writeOut(true);
        }
        m_finishing = m_finishing || timeUp;
        // Next write when the next chunk's worth of bytes is due.
        const qint64 nextDue = paceStart
            + qint64(__int128(paceBytes + std::max<qint64>(1, bytesIn(chunkNs, rate))) * 10
                     * NsPerSecond / rate);
        waitFor(std::clamp<qint64>(nextDue - now(), 0, chunkNs), POLLIN);
    }
    const qint64 lingerEnd = now() + qint64(options.LingerSeconds * double(NsPerSecond));
    while (!m_stop.load() && m_pty.ReaderPresent() && now() < lingerEnd) {
        drainInput();
        waitFor(std::max<qint64>(0, std::min(ReaderPollNs, lingerEnd - now())), POLLIN);
    }
    drainInput();
    return Totals();
}
