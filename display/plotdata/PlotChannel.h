#pragma once

#include "ChannelPoints.h"
#include "ChannelUnit.h"
#include "FilteredSeries.h"
#include "PointStore.h"

#include <QString>
#include <memory>

class PlotChannels;

// One channel's data: its title and its points in append order. How it is
// drawn (colour, width) belongs to the views. Append and Clear go through the
// channel list, which keeps the order of appends for the views that read it.
class PlotChannel : public ChannelPoints {
public:
    PlotChannel(PlotChannels &owner, QString title, quint64 id);

    // Stays the channel's own while it exists, whatever its position.
    quint64 Id() const { return m_id; }
    QString Name() const { return m_title; }
    const QString &Title() const { return m_title; }
    void SetTitle(QString title);
    // The unit its volts are shown in.
    const ChannelUnit &Unit() const { return m_unit; }
    void SetUnit(ChannelUnit unit) { m_unit = std::move(unit); }

    qsizetype Count() const override { return m_points.Count(); }
    PlotPoint Point(qsizetype i) const override; // EListError outside 0 .. Count() - 1
    void Append(double x, double y) override;
    void MarkLastNull() override;
    void Clear() override;

    // The points it holds came from a store file. The next point appended
    // is then preceded by a null point at its x, so the trace is not drawn
    // across the time the channel was not live. That gap point moves the X
    // axis only. Nothing when the channel is empty; Clear forgets it.
    void MarkRestored() { m_restored = m_points.Count() > 0; }
    bool Restored() const { return m_restored; }

    // The points as recorded: what store files save and what is recorded
    // and published.
    const PointStore &Points() const { return m_points; }

    // Its view filter: it changes what the channel shows and measures, never
    // its recorded points. Setting or changing it rebuilds the filtered
    // series from the first point, on a worker for a long channel; the
    // recorded points are shown until PollFilter() finds it done.
    const FilterSettings &Filter() const;
    void SetFilter(const FilterSettings &filterSettings);
    // What views draw, measure and read (statistics, spectrum, cursors, the
    // trigger): the filtered points once rebuilt, else the recorded ones.
    // As many as Count(), in the same order, with gaps at the same places.
    const PointStore &ShownPoints() const { return ShowsFiltered() ? m_filtered->Points() : m_points; }
    bool ShowsFiltered() const { return m_filtered && m_filtered->Ready(); }
    // A rebuild of the filtered series runs (-1: none), in per mille.
    int FilterRebuild() const { return m_filtered && m_filtered->Rebuilding() ? m_filtered->Progress() : -1; }
    // Takes over a finished rebuild; true when the channel now shows it.
    bool PollFilter();
    void WaitForFilter(); // until a running rebuild is taken over (tests)

private:
    friend class PlotChannels;

    PlotChannels &m_owner;
    QString m_title;
    ChannelUnit m_unit;
    quint64 m_id;
    quint32 m_slot = 0;   // its small number in the list's order of appends
    bool m_restored = false;
    PointStore m_points;
    std::unique_ptr<FilteredSeries> m_filtered; // none without a filter
};
