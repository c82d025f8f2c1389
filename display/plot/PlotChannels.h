#pragma once

#include "PlotChannel.h"

#include <QColor>
#include <QString>
#include <memory>
#include <vector>

class PlotModel;

// The ordered channel list that one or more plot views show. The points,
// titles and colours live here once; each view (PlotModel) keeps its own axes,
// tracking and repaint throttle. A view follows the channels while it is
// attached: every appended point tracks its axes and every change asks it to
// repaint. A view that is not attached costs nothing per point.
class PlotChannels {
public:
    PlotChannels() = default;
    PlotChannels(const PlotChannels &) = delete;
    PlotChannels &operator=(const PlotChannels &) = delete;

    // The eight channels of the window's plot, in their designed titles and colours.
    static std::shared_ptr<PlotChannels> Designed();
    // The designed colour of channel k, repeating after the eighth.
    static QColor DesignedColor(int k);

    int Count() const { return int(m_channels.size()); }
    // The channel at position k; EListError "List index out of bounds (k)" if none.
    PlotChannel &Channel(int k);
    const PlotChannel &Channel(int k) const;
    PlotChannel &Add(QString title, QColor color);
    void Remove(int k); // EListError if none

    void Attach(PlotModel *view);
    void Detach(PlotModel *view);
    int ViewCount() const { return int(m_views.size()); }

    // Called by the channels.
    void Tracked(double x, double y);
    void Changed();

private:
    std::vector<std::unique_ptr<PlotChannel>> m_channels;
    std::vector<PlotModel *> m_views;
};
