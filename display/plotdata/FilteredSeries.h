#pragma once

#include "ChannelFilter.h"
#include "FilterSettings.h"
#include "PointStore.h"

#include <memory>

// A channel's points as its view filter makes them: a second series beside
// the recorded points, in the page arena with a block index of its own, one
// filtered point for each recorded one (a gap stays a gap at the same x).
// The filter runs from the channel's first point in append order.
//
// Made for a channel that already holds points, the series is rebuilt from
// the first one: at once for a short channel, else on a worker thread that
// reads the recorded points as they were when it started, while new ones go
// on arriving. Poll() takes the worker's series over and runs the points that
// came meanwhile through its filter, so none is left out; until then the
// channel shows its recorded points. Filtered points are kept as floats, as
// the samples are, so a live series costs four bytes a point.
class FilteredSeries {
public:
    // Channels of at least this many points are rebuilt on a worker.
    static constexpr qsizetype WorkerPoints = qsizetype(1) << 18;

    FilteredSeries(const PointStore &recorded, const FilterSettings &filterSettings, PageArena &arena,
                   qsizetype workerPoints = WorkerPoints);
    ~FilteredSeries(); // stops a running rebuild and waits for it
    FilteredSeries(const FilteredSeries &) = delete;
    FilteredSeries &operator=(const FilteredSeries &) = delete;

    const FilterSettings &Spec() const { return m_spec; }
    // The series is complete and is what the channel shows.
    bool Ready() const { return m_shown != nullptr; }
    const PointStore &Points() const { return *m_shown; }
    // A rebuild runs (or has finished and waits for Poll).
    bool Rebuilding() const { return m_rebuild != nullptr; }
    // Of a running rebuild, in per mille.
    int Progress() const;
    // The history had no room for the series: the channel shows its
    // recorded points, unfiltered.
    bool Failed() const { return m_failed; }

    // What happens to the recorded points; all on the owner's thread.
    void Appended(double x, double y); // the point just taken
    // Before the recorded points are cleared or their last one is made
    // null: a running rebuild stops, since its worker may be reading the
    // page that changes.
    void BeforeChange() { stop(); }
    // After: the filter starts afresh (its rebuild begins again).
    void LastMadeNull();
    void Cleared();

    // Takes over a finished rebuild: true when the series became ready.
    bool Poll();
    // Waits for a running rebuild to finish, then polls.
    void Wait();

private:
    struct Rebuild;
    void start();
    void stop();
    // Runs one recorded point through `filter` into `into`; false when the
    // history has no room.
    static bool take(PointStore &into, ChannelFilter &filter, double x, double y, bool null);

    const PointStore &m_recorded;
    FilterSettings m_spec;
    PageArena &m_arena;
    qsizetype m_workerPoints;
    ChannelFilter m_filter;
    std::unique_ptr<PointStore> m_shown; // set once ready
    std::unique_ptr<Rebuild> m_rebuild;
    bool m_failed = false;
};
