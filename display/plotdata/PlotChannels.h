#pragma once

#include "AppendReader.h"
#include "PlotChannel.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

// The ordered channel list: the channels' data, held once for every view
// that shows them and for whatever else reads them (a logger with no window).
// Appending costs no view anything: while views read the list, it keeps the
// order of appends as runs of one channel's consecutive points, and each view
// runs what it has not read yet through its axes' tracking when it next needs
// its axes. Everything runs on one thread.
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

    // What the feeding side does with a packet's values: append (x, y) to
    // channel k, or empty it. A position that holds no channel (one the user
    // removed) is skipped, so reception goes on: false.
    bool Append(int k, double x, double y);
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

    // Points appended so far, to all channels together.
    quint64 Appended() const { return m_appended; }
    // Hands the reader's unread points to `run` in append order, a run of
    // one channel's consecutive points [a, b) at a time; trackY is false for
    // a gap point, which moves the X axis only. Afterwards it has read all.
    using RunReader = std::function<void(const PointStore &points, qsizetype a, qsizetype b, bool trackY)>;
    void Read(const AppendReader *reader, const RunReader &run);
    // The reader has read all without looking (its axes are paused).
    void Skip(const AppendReader *reader);

private:
    friend class PlotChannel;
    void append(PlotChannel &c, double x, double y);
    bool appendPoint(PlotChannel &c, double x, double y, bool trackY);
    void clear(PlotChannel &c);
    void announce();
    bool anyBehind() const;
    void catchUpAll();
    void trim();

    // Consecutive points [first, first + count) of one channel, the first of
    // them the start-th point appended to the list.
    struct Run {
        const PlotChannel *channel;
        qsizetype first;
        qsizetype count;
        quint64 start;
        bool trackY;
    };
    struct Reader {
        AppendReader *reader;
        quint64 read; // points of the list it has read
    };
    // Runs kept for a reader that does not read; beyond it, it is made to.
    static constexpr std::size_t MaxRuns = 1 << 16;

    std::vector<std::unique_ptr<PlotChannel>> m_channels;
    quint64 m_nextId = 0;
    std::vector<Reader> m_readers;
    std::vector<Run> m_runs; // from m_firstRun on; older ones every reader has read
    std::size_t m_firstRun = 0;
    quint64 m_appended = 0;
    bool m_announced = false;
};
