#pragma once

#include "AppendReader.h"
#include "PlotChannel.h"
#include "XTimeline.h"

#include <QString>
#include <memory>
#include <type_traits>
#include <vector>

// The ordered channel list: the channels' data, held once for every view
// that shows them and for whatever else reads them (a logger with no window).
// Appending costs no view anything: while views read the list, it keeps the
// order in which channels took points, and each view runs what it has not
// read yet through its axes' tracking, in that order, when it next needs its
// axes. The order is kept as stretches in which the same round of channels
// repeats (a packet appends to each set channel in turn), so a live stream
// costs a compare and a count per point, and nothing more per view.
// Everything runs on one thread, except that while no reader is added,
// points may be appended to different channels from different threads.
class PlotChannels {
public:
    PlotChannels() = default;
    PlotChannels(const PlotChannels &) = delete;
    PlotChannels &operator=(const PlotChannels &) = delete;

    // The eight channels of the window's plot, "Channel 1" .. "Channel 8".
    static std::shared_ptr<PlotChannels> Designed();

    int Count() const { return int(m_channels.size()); }
    // The channel at position k; EListError "List index out of bounds (k)" if none.
    PlotChannel &Channel(int k);
    const PlotChannel &Channel(int k) const;
    PlotChannel &Add(QString title);
    void Remove(int k); // EListError if none

    // The times kept for the plotted x, shared by every channel; none when
    // the channels' x has no times (restored or loaded without them).
    const XTimeline *Timeline() const { return m_timeline.get(); }
    void SetTimeline(std::shared_ptr<const XTimeline> timeline) { m_timeline = std::move(timeline); }

    // What the feeding side does with a packet's values: append (x, y) to
    // channel k, or empty it. A position that holds no channel (one the user
    // removed) is skipped, so reception goes on: false.
    bool Append(int k, double x, double y)
    {
        if (k < 0 || k >= Count())
            return false;
        append(*m_channels[std::size_t(k)], x, y);
        return true;
    }
    bool Clear(int k);

    // Something in the channels changed that views show (titles, or how
    // they draw them): each reader hears it once (see AppendReader).
    void Changed();
    // A view painted: the next change tells the readers again.
    void Rearm() { m_announced = false; }

    // Readers read the points appended after they were added.
    void AddReader(AppendReader *reader);
    void RemoveReader(AppendReader *reader);
    int ReaderCount() const { return int(m_readers.size()); }

    // Points appended while there were readers, to all channels together.
    quint64 Appended() const { return m_appended; }
    // Calls take(x, y, trackY) for each point the reader has not read, in
    // append order; trackY is false for a gap point, which moves the X axis
    // only. Afterwards it has read all. take(x, y, trackY, unit) also gets
    // the unit of the point's channel.
    template <class F>
    void Read(const AppendReader *reader, F &&take);
    // The reader has read all without looking (its axes are paused).
    void Skip(const AppendReader *reader);

private:
    std::shared_ptr<const XTimeline> m_timeline;
    friend class PlotChannel;
    void append(PlotChannel &c, double x, double y)
    {
        if (c.m_restored)
            appendGap(c, x);
        appendPoint(c, x, y, true);
    }
    void appendGap(PlotChannel &c, double x);
    bool appendPoint(PlotChannel &c, double x, double y, bool trackY)
    {
        // A point the history has no room for is not taken (the arena says
        // so once), and no view tracks it.
        if (!c.m_points.Append(x, y))
            return false;
        if (c.m_filtered)
            c.m_filtered->Appended(x, y);
        // Without readers an append touches its own channel only, so a
        // recording's channels can be filled side by side before any view
        // shows them.
        if (m_readers.empty())
            return true;
        ++m_appended;
        note(trackY ? c.m_slot : c.m_slot | XOnly);
        if (!m_announced)
            announce();
        return true;
    }
    void clear(PlotChannel &c);
    void announce();
    bool anyBehind() const;
    void catchUpAll();
    void trim();

    struct Reader {
        AppendReader *reader;
        quint64 read; // points of the list it has read
    };
    // A stretch of the order of appends: a round of channel slots, each
    // taking one point in turn, repeated; the last round may be partial.
    // While the stretch is open, its first round is still being learnt.
    struct Stretch {
        quint64 start;     // the number of its first point
        std::size_t first; // its round's first entry in m_rounds
        quint32 length;    // of its round
        quint32 tail;      // points of the round in progress
        quint64 rounds;    // complete rounds
        bool open;
        quint64 Points() const { return open ? length : rounds * length + tail; }
    };
    static constexpr quint32 XOnly = 0x8000'0000u; // in a round: a gap point
    static constexpr quint32 MaxRound = 256;
    // A reader that does not read is made to once this many points wait
    // for it, so neither its catching up nor the order kept for it (a
    // stretch holds at least one point) grows without bound.
    static constexpr quint64 MaxUnread = 1 << 16;

    // Notes that the point just appended went to the channel of the
    // entry's slot.
    void note(quint32 entry)
    {
        if (m_stretches.size() > m_firstStretch && m_appended < m_readBy) {
            // The hot path: the round goes on.
            Stretch &st = m_stretches.back();
            if (!st.open && m_rounds[st.first + st.tail] == entry) {
                if (++st.tail == st.length) {
                    st.tail = 0;
                    ++st.rounds;
                }
                return;
            }
        }
        noteOther(entry);
    }
    void noteOther(quint32 entry);

    std::vector<std::unique_ptr<PlotChannel>> m_channels;
    std::vector<PlotChannel *> m_bySlot; // nullptr: a free slot
    quint64 m_nextId = 0;
    std::vector<Reader> m_readers;
    // Kept only while there are readers; stretches before m_firstStretch
    // every reader has read.
    std::vector<Stretch> m_stretches;
    std::size_t m_firstStretch = 0;
    std::vector<quint32> m_rounds; // slot | XOnly, the stretches' rounds back to back
    quint64 m_readBy = 0;          // a reader that has not read this far is made to
    quint64 m_appended = 0;
    bool m_announced = false;
    // For Read, by slot: points not yet read, and where they are read from.
    std::vector<qsizetype> m_unread;
    std::vector<PointStore::Walker> m_walkers;
};

template <class F>
void PlotChannels::Read(const AppendReader *reader, F &&take)
{
    Reader *r = nullptr;
    for (Reader &e : m_readers)
        if (e.reader == reader)
            r = &e;
    if (!r || r->read == m_appended)
        return;
    // The stretch that holds its first unread point, and how far into it.
    std::size_t from = m_firstStretch;
    while (m_stretches[from].start + m_stretches[from].Points() <= r->read)
        ++from;
    // A channel's unread points are its last ones: it was not emptied since
    // (that makes every reader read first), and a slot is not reused while
    // its channel has points someone has not read.
    m_unread.assign(m_bySlot.size(), 0);
    m_walkers.resize(m_bySlot.size());
    for (std::size_t s = from; s < m_stretches.size(); ++s) {
        const Stretch &st = m_stretches[s];
        const quint64 o = r->read > st.start ? r->read - st.start : 0, n = st.Points();
        auto upTo = [&st](quint64 end, quint32 i) { return end > i ? (end - 1 - i) / st.length + 1 : 0; };
        for (quint32 i = 0; i < st.length; ++i)
            m_unread[m_rounds[st.first + i] & ~XOnly] += qsizetype(upTo(n, i) - upTo(o, i));
    }
    for (std::size_t slot = 0; slot < m_bySlot.size(); ++slot)
        if (m_unread[slot] > 0) {
            const PointStore &points = m_bySlot[slot]->ShownPoints();
            m_walkers[slot].Seek(points, points.Count() - m_unread[slot]);
        }
    for (std::size_t s = from; s < m_stretches.size(); ++s) {
        const Stretch &st = m_stretches[s];
        const quint64 o = r->read > st.start ? r->read - st.start : 0, n = st.Points();
        const quint32 *const round = m_rounds.data() + st.first;
        quint32 i = quint32(o % st.length);
        for (quint64 p = o; p < n; ++p) {
            const quint32 e = round[i];
            double x, y;
            m_walkers[e & ~XOnly].Next(x, y);
            if constexpr (std::is_invocable_v<F, double, double, bool, const ChannelUnit &>)
                take(x, y, !(e & XOnly), m_bySlot[e & ~XOnly]->Unit());
            else
                take(x, y, !(e & XOnly));
            if (++i == st.length)
                i = 0;
        }
    }
    r->read = m_appended;
    trim();
}
