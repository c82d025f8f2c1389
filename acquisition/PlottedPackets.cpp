/*
 * Keeps, for each plotted x, the packet's number and time. The slow append opens the runs and
 * pages that the header's fast path then fills; At combines both again, and SecondsAt builds on
 * At.
 */
#include "PlottedPackets.h"

#include <algorithm>

void PlottedPackets::append(quint64 x, quint64 number, qint64 timeNs)
{
    // Set only once: the restart below keeps the origin, so seconds still count from the very
    // first packet.
    if (!m_anyAppended) {
        m_originNs = timeNs;
        m_anyAppended = true;
    }
    if (m_count > 0 && x != m_firstX + m_count) {
        m_runs.clear();
        m_pages.clear();
        m_count = 0;
    }
    if (m_count == 0)
        m_firstX = x;
    const Run &last = m_runs.empty() ? Run{} : m_runs.back();
    // After run {0, 0}, x 100 with number 150 is not 0 + 100, so {100, 150} opens; x 120 then
    // gives 170.
    if (m_runs.empty() || number != last.firstNumber + (x - last.firstX))
        m_runs.push_back({x, number});

    const quint64 at = m_count % PageTimes;
    if (at == 0) {
        if (!m_pages.empty())
            m_pages.back().Seal();
        m_pages.emplace_back(PageTimes, m_arena);
    }
    // A refused page stays listed but empty, so later pages keep their index.
    if (const ArenaArray<qint64> &page = m_pages.back())
        page[qsizetype(at)] = timeNs;
    ++m_count;
}

std::optional<PacketStamp> PlottedPackets::At(quint64 x) const
{
    if (x < m_firstX || x - m_firstX >= m_count)
        return std::nullopt;
    // The first run starts at m_firstX, so stepping back one always lands on a run.
    const auto run = std::upper_bound(m_runs.begin(), m_runs.end(), x,
                                      [](quint64 v, const Run &r) { return v < r.firstX; }) - 1;
    PacketStamp s;
    s.number = run->firstNumber + (x - run->firstX);
    const quint64 i = x - m_firstX;
    const ArenaArray<qint64> &page = m_pages[size_t(i / PageTimes)];
    s.timed = bool(page);
    s.timeNs = page ? page[qsizetype(i % PageTimes)] : 0;
    return s;
}

std::optional<double> PlottedPackets::SecondsAt(quint64 x) const
{
    const std::optional<PacketStamp> s = At(x);
    if (!s || !s->timed)
        return std::nullopt;
    return double(s->timeNs - m_originNs) * 1e-9;
}
