#include "PlotModel.h"

PlotModel::PlotModel() : PlotModel(PlotChannels::Designed()) {}

PlotModel::PlotModel(std::shared_ptr<PlotChannels> channels) : m_channels(std::move(channels))
{
    m_elapsed.start();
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
    if (k < 0 || k >= ChannelCount())
        return;
    PlotChannel &c = m_channels->Channel(k);
    if (set)
        c.Append(double(x), double(y));
    else
        c.Clear();
}

void PlotModel::SetRepaintHandlers(std::function<void()> request, std::function<void(int)> schedule)
{
    m_request = std::move(request);
    m_schedule = std::move(schedule);
}

void PlotModel::SetClock(std::function<qint64()> nowNs)
{
    m_clock = std::move(nowNs);
}

void PlotModel::changedNow()
{
    const qint64 now = m_clock ? m_clock() : m_elapsed.nsecsElapsed();
    if (m_throttle.Change(now)) {
        if (m_request)
            m_request();
    } else if (m_schedule) {
        const qint64 wait = m_throttle.DueAt() - now;
        m_schedule(int(qMax<qint64>(1, (wait + 999'999) / 1'000'000)));
    }
}

void PlotModel::FlushPending()
{
    if (!m_throttle.Pending())
        return;
    m_throttle.Requested(m_clock ? m_clock() : m_elapsed.nsecsElapsed());
    if (m_request)
        m_request();
}
