#include "PlotChannel.h"

#include "ListError.h"
#include "PlotChannels.h"

PlotChannel::PlotChannel(PlotChannels &owner, QString title, quint64 id)
    : m_owner(owner), m_title(std::move(title)), m_id(id)
{
}

void PlotChannel::SetTitle(QString title)
{
    m_title = std::move(title);
    m_owner.Changed();
}

PlotPoint PlotChannel::Point(qsizetype i) const
{
    if (i < 0 || i >= m_points.Count())
        throw EListError(i);
    return m_points.Point(i);
}

void PlotChannel::Append(double x, double y)
{
    m_owner.append(*this, x, y);
}

void PlotChannel::MarkLastNull()
{
    m_points.MarkLastNull();
    m_owner.Changed();
}

void PlotChannel::Clear()
{
    m_owner.clear(*this);
}
