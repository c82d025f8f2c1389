#pragma once

#include <QColor>
#include <QtGlobal>
#include <unordered_map>

class PlotChannel;

// How a channel is drawn. The channel's data holds none of it.
struct ChannelLook {
    QColor color;
    int width = 2; // of the trace's pen, in pixels
    bool inLegend = true;
    bool shown = true; // drawn, read by the cursor and counted for the y axis's unit
};

// The looks of a channel list's channels, shared by the views that show
// them. Kept per channel, not per position, so the list may add and remove
// channels behind the views: a channel that has no look yet gets the
// designed colour of its position the first time a view asks.
class ChannelLooks {
public:
    // The designed colour of channel k, repeating after the eighth.
    static QColor DesignedColor(int k);

    const ChannelLook &Of(const PlotChannel &channel, int k) const;
    void SetColor(const PlotChannel &channel, QColor color);
    void SetShown(const PlotChannel &channel, int k, bool shown);

private:
    mutable std::unordered_map<quint64, ChannelLook> m_looks; // by channel id
};
