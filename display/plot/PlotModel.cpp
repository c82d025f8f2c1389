#include "PlotModel.h"

#include "ListError.h"

PlotModel::PlotModel()
{
    static const struct {
        const char *title;
        QColor color;
    } channels[] = {
        {"Channel 1", QColor(255, 0, 0)},   {"Channel 2", QColor(255, 255, 0)},
        {"Channel 3", QColor(0, 0, 255)},   {"Channel 4", QColor(255, 0, 255)},
        {"Channel 5", QColor(0, 255, 255)}, {"Channel 6", QColor(0, 255, 0)},
        {"Channel 7", QColor(255, 255, 255)}, {"Channel 8", QColor(128, 0, 0)},
    };
    for (const auto &c : channels)
        m_channels.push_back(std::make_unique<PlotChannel>(*this, QString::fromLatin1(c.title), c.color));
}

PlotChannel &PlotModel::Channel(int k)
{
    if (k < 0 || k >= ChannelCount())
        throw EListError(k);
    return *m_channels[std::size_t(k)];
}

const PlotChannel &PlotModel::Channel(int k) const
{
    if (k < 0 || k >= ChannelCount())
        throw EListError(k);
    return *m_channels[std::size_t(k)];
}

PlotChannel &PlotModel::AddChannel(QString title, QColor color)
{
    m_channels.push_back(std::make_unique<PlotChannel>(*this, std::move(title), color));
    Changed();
    return *m_channels.back();
}

void PlotModel::RemoveChannel(int k)
{
    if (k < 0 || k >= ChannelCount())
        throw EListError(k);
    m_channels.erase(m_channels.begin() + k);
    Changed();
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

void PlotModel::Feed(int k, quint64 x, float y, bool set)
{
    if (k < 0 || k >= ChannelCount())
        return;
    PlotChannel &c = *m_channels[std::size_t(k)];
    if (set)
        c.Append(double(x), double(y));
    else
        c.Clear();
}
