#include "PlotChannel.h"

#include "ListError.h"
#include "PlotChannels.h"

PlotChannel::PlotChannel(PlotChannels &owner, QString title, QColor color)
    : m_owner(owner), m_title(std::move(title)), m_color(color)
{
}

PlotPoint PlotChannel::Point(qsizetype i) const
{
    if (i < 0 || i >= m_points.Count())
        throw EListError(i);
    return m_points.Point(i);
}

void PlotChannel::Append(double x, double y)
{
    // A point the history has no room for is not taken (the arena says so
    // once), and the axes do not follow it.
    if (m_points.Append(x, y))
        m_owner.Tracked(x, y);
}

void PlotChannel::MarkLastNull()
{
    m_points.MarkLastNull();
    m_owner.Changed();
}

void PlotChannel::Clear()
{
    m_points.Clear();
    m_owner.Changed();
}
