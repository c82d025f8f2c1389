#pragma once

#include "ArenaArray.h"
#include "XTimeline.h"

#include <QtGlobal>
#include <optional>
#include <vector>

class PageArena;

// A packet's running number and its time (ns, monotonic clock).
struct PacketStamp {
    quint64 number = 0;
    qint64 timeNs = 0;
    bool timed = true; // false where the history had no room for the time
    bool operator==(const PacketStamp &) const = default;
};

// For every plotted x, the packet plotted there. The plot's x counts plotted
// packets only, so it parts from the packet number whenever the plot switch
// has been off. The numbers are kept as one entry per run of consecutive
// plotted packets; the times, 8 bytes a packet for all eight channels, in
// pages of the page arena, sealed once full like the points themselves.
// As the live channels' timeline it gives each x the seconds from the run's
// first plotted packet to the packet plotted there.
class PlottedPackets : public XTimeline {
public:
    explicit PlottedPackets(PageArena &arena) : m_arena(arena) {}
    PlottedPackets(const PlottedPackets &) = delete;
    PlottedPackets &operator=(const PlottedPackets &) = delete;

    static constexpr qsizetype PageTimes = qsizetype(1) << 16; // 512 KB a page

    // The packet plotted at x. x is the next x after the last one appended;
    // any other x starts the index again from there.
    void Append(quint64 x, quint64 number, qint64 timeNs)
    {
        // The hot path: the next x of the current run, inside a begun page.
        const quint64 at = m_count % PageTimes;
        if (at != 0 && x == m_firstX + m_count && number == m_runs.back().firstNumber + (x - m_runs.back().firstX)) {
            if (const ArenaArray<qint64> &page = m_pages.back())
                page[qsizetype(at)] = timeNs;
            ++m_count;
            return;
        }
        append(x, number, timeNs);
    }
    // The packet at x; none for an x that no packet of this run was plotted at.
    std::optional<PacketStamp> At(quint64 x) const;

    // Seconds since the first packet appended; none where At has no timed packet.
    std::optional<double> SecondsAt(quint64 x) const override;

    quint64 FirstX() const { return m_firstX; }
    quint64 Count() const { return m_count; }
    qsizetype RunCount() const { return qsizetype(m_runs.size()); }

private:
    void append(quint64 x, quint64 number, qint64 timeNs);

    struct Run {
        quint64 firstX = 0;
        quint64 firstNumber = 0;
    };
    PageArena &m_arena;
    quint64 m_firstX = 0;
    quint64 m_count = 0;
    qint64 m_originNs = 0; // the first packet's time
    bool m_anyAppended = false;
    std::vector<Run> m_runs;
    std::vector<ArenaArray<qint64>> m_pages; // empty ones: the arena refused
};
