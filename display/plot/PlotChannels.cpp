/*
 * Owns the channels and passes their news on to the attached views. A channel calls Tracked for a
 * point it has taken and Changed for other edits, and both go to each view in turn. Views are held
 * as plain pointers and not owned, so a view must be detached before it is destroyed.
 */
#include "PlotChannels.h"

#include "ListError.h"
#include "PlotModel.h"

#include <algorithm>

namespace {

struct DesignedChannel {
    const char *title;
    QColor color;
};

const DesignedChannel designed[] = {
    {"Channel 1", QColor(255, 0, 0)},     {"Channel 2", QColor(255, 255, 0)},
    {"Channel 3", QColor(0, 0, 255)},     {"Channel 4", QColor(255, 0, 255)},
    {"Channel 5", QColor(0, 255, 255)},   {"Channel 6", QColor(0, 255, 0)},
    {"Channel 7", QColor(255, 255, 255)}, {"Channel 8", QColor(128, 0, 0)},
};

} // namespace

std::shared_ptr<PlotChannels> PlotChannels::Designed()
{
    auto channels = std::make_shared<PlotChannels>();
    for (const auto &c : designed)
        channels->m_channels.push_back(
            std::make_unique<PlotChannel>(*channels, QString::fromLatin1(c.title), c.color));
    return channels;
}

QColor PlotChannels::DesignedColor(int k)
{
    // Channel 9 wraps to index 1, yellow.
    return designed[std::size_t(k) % std::size(designed)].color;
}

PlotChannel &PlotChannels::Channel(int k)
{
    if (k < 0 || k >= Count())
        throw EListError(k);
    return *m_channels[std::size_t(k)];
}

const PlotChannel &PlotChannels::Channel(int k) const
{
    if (k < 0 || k >= Count())
        throw EListError(k);
    return *m_channels[std::size_t(k)];
}

PlotChannel &PlotChannels::Add(QString title, QColor color)
{
    m_channels.push_back(std::make_unique<PlotChannel>(*this, std::move(title), color));
    Changed();
    // The reference survives later additions, since the vector moves only the pointers.
    return *m_channels.back();
}

void PlotChannels::Remove(int k)
{
    if (k < 0 || k >= Count())
        throw EListError(k);
    // Destroys the channel and moves later ones down a position.
    m_channels.erase(m_channels.begin() + k);
    Changed();
}

void PlotChannels::Attach(PlotModel *view)
{
    // A view listed twice would track each point twice.
    if (std::find(m_views.begin(), m_views.end(), view) == m_views.end())
        m_views.push_back(view);
}

void PlotChannels::Detach(PlotModel *view)
{
    m_views.erase(std::remove(m_views.begin(), m_views.end(), view), m_views.end());
}

void PlotChannels::Tracked(double x, double y)
{
    for (PlotModel *v : m_views)
        v->Tracked(x, y);
}

void PlotChannels::Changed()
{
    for (PlotModel *v : m_views)
        v->Changed();
}
