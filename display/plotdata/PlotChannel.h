#pragma once

#include "ChannelPoints.h"
#include "ChannelUnit.h"
#include "PointStore.h"

#include <QString>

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

    const PointStore &Points() const { return m_points; }

private:
    friend class PlotChannels;

    PlotChannels &m_owner;
    QString m_title;
    ChannelUnit m_unit;
    quint64 m_id;
    quint32 m_slot = 0;   // its small number in the list's order of appends
    bool m_restored = false;
    PointStore m_points;
};
