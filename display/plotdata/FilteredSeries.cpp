/*
 * Runs a channel's recorded points through its filter into a second store, one filtered point for
 * each recorded one. The constructor starts a rebuild over a frozen prefix of the recorded points,
 * at once or on a thread; Poll joins it, filters the points that came since and makes the result
 * the shown series. From then on each append goes straight through the same filter state. A change
 * to points already recorded needs BeforeChange first, then LastMadeNull or Cleared, so that no
 * worker reads them meanwhile.
 */
#include "FilteredSeries.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

struct FilteredSeries::Rebuild {
    PointStore::Prefix prefix;
    std::unique_ptr<PointStore> store;
    ChannelFilter filter;
    std::atomic<qsizetype> done{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> finished{false};
    bool full = false; // the history had no room; read after the join
    std::thread worker;

    // On the worker (or at once for a short channel).
    void Run()
    {
        qsizetype n = 0;
        prefix.Read(
            [this, &n](double x, double y, bool null) {
                // Once an append fails, full stays set and no later point is tried, so the store
                // never gets a series with a point left out in the middle.
                if (!full && !take(*store, filter, x, y, null))
                    full = true;
                ++n;
            },
            [this, &n] {
                done.store(n, std::memory_order_relaxed);
                return full || stop.load(std::memory_order_relaxed);
            });
        // Pairs with the acquire load in Poll, so whoever sees it set also sees what was written
        // to store, filter and full.
        finished.store(true, std::memory_order_release);
    }
};

FilteredSeries::FilteredSeries(const PointStore &recorded, const FilterSettings &filterSettings, PageArena &arena,
                               qsizetype workerPoints)
    : m_recorded(recorded), m_spec(filterSettings), m_arena(arena), m_workerPoints(workerPoints)
{
    start();
}

FilteredSeries::~FilteredSeries()
{
    stop();
}

bool FilteredSeries::take(PointStore &into, ChannelFilter &filter, double x, double y, bool null)
{
    if (null) {
        // The filter starts afresh after a gap. The gap's y is stored unfiltered, since the point
        // is marked null anyway.
        filter.Restart();
        if (!into.Append(x, y))
            return false;
        into.MarkLastNull();
        return true;
    }
    // Kept as a float: a live page takes it, and nothing shown needs more.
    return into.Append(x, double(float(filter.Step(y))));
}

void FilteredSeries::start()
{
    m_shown.reset();
    m_failed = false;
    auto r = std::make_unique<Rebuild>();
    r->prefix = m_recorded.Freeze();
    r->store = std::make_unique<PointStore>(m_arena);
    r->filter = ChannelFilter(m_spec);
    m_rebuild = std::move(r);
    if (m_rebuild->prefix.Count() < m_workerPoints) {
        m_rebuild->Run();
        Poll();
        return;
    }
    // The thread holds the plain address of the Rebuild, so stop and Poll must join it before the
    // object is freed.
    Rebuild *running = m_rebuild.get();
    running->worker = std::thread([running] { running->Run(); });
}

void FilteredSeries::stop()
{
    if (!m_rebuild)
        return;
    m_rebuild->stop = true;
    if (m_rebuild->worker.joinable())
        m_rebuild->worker.join();
    m_rebuild.reset();
}

int FilteredSeries::Progress() const
{
    if (!m_rebuild)
        return 1000;
    const qsizetype whole = m_rebuild->prefix.Count();
    // Held at 999 while a rebuild exists: 131072 of 262144 points give 500, and all of them give
    // 999 until Poll takes the series over.
    return whole > 0 ? int(std::min<qsizetype>(999, m_rebuild->done.load(std::memory_order_relaxed) * 1000 / whole))
                     : 0;
}

bool FilteredSeries::Poll()
{
    if (!m_rebuild || !m_rebuild->finished.load(std::memory_order_acquire))
        return false;
    if (m_rebuild->worker.joinable())
        m_rebuild->worker.join();
    // Moved out first, so Rebuilding turns false and the rebuild is freed on either way out.
    std::unique_ptr<Rebuild> r = std::move(m_rebuild);
    // The points that came while it ran.
    for (qsizetype i = r->prefix.Count(); !r->full && i < m_recorded.Count(); ++i) {
        const PlotPoint p = m_recorded.Point(i);
        r->full = !take(*r->store, r->filter, p.x, p.y, p.null);
    }
    if (r->full) {
        m_failed = true;
        return false;
    }
    // The filter goes along with the store, because the next Appended must continue from its state
    // after the last point.
    m_filter = std::move(r->filter);
    m_shown = std::move(r->store);
    return true;
}

void FilteredSeries::Wait()
{
    if (m_rebuild && m_rebuild->worker.joinable())
        m_rebuild->worker.join();
    Poll();
}

void FilteredSeries::Appended(double x, double y)
{
    if (!m_shown)
        return; // a rebuild takes it from the recorded points when it is done
    if (!take(*m_shown, m_filter, x, y, false)) {
        // Without room for the series the channel shows its recorded points.
        m_shown.reset();
        m_failed = true;
    }
}

void FilteredSeries::LastMadeNull()
{
    if (m_shown) {
        m_filter.Restart();
        m_shown->MarkLastNull();
    } else if (!m_failed) {
        start(); // the rebuild BeforeChange stopped
    }
}

void FilteredSeries::Cleared()
{
    stop();
    m_filter = ChannelFilter(m_spec);
    m_failed = false;
    // An empty series is already complete, so it is ready without a rebuild, even after an earlier
    // failure.
    m_shown = std::make_unique<PointStore>(m_arena);
}
