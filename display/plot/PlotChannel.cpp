#include "PlotChannel.h"

#include "ListError.h"
#include "PlotModel.h"

PlotChannel::PlotChannel(PlotModel &model, QString title, QColor color)
    : m_model(model), m_title(std::move(title)), m_color(color)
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
        m_model.Tracked(x, y);
}

void PlotChannel::MarkLastNull()
{
    m_points.MarkLastNull();
    m_model.Changed();
}

void PlotChannel::Clear()
{
    m_points.Clear();
    m_model.Changed();
}
