/*
 * Keeps one look per channel id in a shared map. Of and SetShown give a missing entry the designed
 * colour of k, so k matters only on the call that creates the entry.
 */
#include "ChannelLooks.h"

#include "PlotChannel.h"

#include <iterator>

QColor ChannelLooks::DesignedColor(int k)
{
    static const QColor designed[] = {
        QColor(255, 0, 0),   QColor(255, 255, 0), QColor(0, 0, 255),     QColor(255, 0, 255),
        QColor(0, 255, 255), QColor(0, 255, 0),   QColor(255, 255, 255), QColor(128, 0, 0),
    };
    // The modulo wraps the position: k = 9 gives entry 1.
    return designed[std::size_t(k) % std::size(designed)];
}

const ChannelLook &ChannelLooks::Of(const PlotChannel &channel, int k) const
{
    auto it = m_looks.find(channel.Id());
    if (it == m_looks.end())
        it = m_looks.emplace(channel.Id(), ChannelLook{DesignedColor(k)}).first;
    return it->second;
}

void ChannelLooks::SetColor(const PlotChannel &channel, QColor color)
{
    // A missing entry is created with the default width and flags, so no position is needed.
    m_looks[channel.Id()].color = color;
}

void ChannelLooks::SetShown(const PlotChannel &channel, int k, bool shown)
{
    auto it = m_looks.find(channel.Id());
    if (it == m_looks.end())
        it = m_looks.emplace(channel.Id(), ChannelLook{DesignedColor(k)}).first;
    it->second.shown = shown;
}
