#pragma once

#include "ChannelPoints.h"
#include "PointStore.h"

#include <QColor>
#include <QString>

class PlotChannels;

// One trace of the plot: its look and its points. Append and Clear go through
// the channel list, so the axes of every view track each point and each view
// is asked to repaint.
class PlotChannel : public ChannelPoints {
public:
    PlotChannel(PlotChannels &owner, QString title, QColor color);

    QString Name() const { return m_title; }
    const QString &Title() const { return m_title; }
    void SetTitle(QString title) { m_title = std::move(title); }
    QColor Color() const { return m_color; }
    void SetColor(QColor color) { m_color = color; }
    int TraceLineWidth() const { return m_width; }
    bool VisibleInLegend() const { return m_inLegend; }

    qsizetype Count() const override { return m_points.Count(); }
    PlotPoint Point(qsizetype i) const override; // EListError outside 0 .. Count() - 1
    void Append(double x, double y) override;
    void MarkLastNull() override;
    void Clear() override;

    const PointStore &Points() const { return m_points; }

private:
    PlotChannels &m_owner;
    QString m_title;
    QColor m_color;
    int m_width = 2;
    bool m_inLegend = true;
    PointStore m_points;
};
