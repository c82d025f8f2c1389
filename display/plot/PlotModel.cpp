/*
 * Keeps a view registered with its channel list from construction to destruction, routes fed
 * points to the channels, and asks for a repaint when the axes are paused, resumed or replaced.
 */
#include "PlotModel.h"

PlotModel::PlotModel() : PlotModel(PlotChannels::Designed()) {}

PlotModel::PlotModel(std::shared_ptr<PlotChannels> channels) : m_channels(std::move(channels))
{
    m_channels->Attach(this);
}

PlotModel::~PlotModel()
{
    m_channels->Detach(this);
}

void PlotModel::PauseAll()
{
    m_x.Pause();
    m_y.Pause();
    Changed();
}

void PlotModel::ResumeAll()
{
    m_x.Resume();
    m_y.Resume();
    Changed();
}

void PlotModel::TakeAxes(const PlotModel &other)
{
    m_x = other.m_x;
    m_y = other.m_y;
    Changed();
}

void PlotModel::Feed(int k, quint64 x, float y, bool set)
{
    // Tested first because Channel() raises on a missing position.
    if (k < 0 || k >= ChannelCount())
        return;
    PlotChannel &c = m_channels->Channel(k);
    if (set)
        c.Append(double(x), double(y));
    else
        c.Clear();
}
