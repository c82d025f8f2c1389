#pragma once

#include "FeedChannel.h"
#include "PlotAxis.h"
#include "PlotChannel.h"

#include <functional>
#include <memory>
#include <vector>

// What the plot holds: the ordered channel list, the shared X and Y axes, and
// the repaint requests its changes cause. No widgets: the chart widget owns
// one and paints it; its window paces the frames.
class PlotModel : public FeedChannel {
public:
    PlotModel(); // the eight channels and two axes of the window's plot
    PlotModel(const PlotModel &) = delete;
    PlotModel &operator=(const PlotModel &) = delete;

    int ChannelCount() const { return int(m_channels.size()); }
    // The channel at position k; EListError "List index out of bounds (k)" if none.
    PlotChannel &Channel(int k);
    const PlotChannel &Channel(int k) const;
    PlotChannel &AddChannel(QString title, QColor color);
    void RemoveChannel(int k); // EListError if none

    PlotAxis &XAxis() { return m_x; }
    PlotAxis &YAxis() { return m_y; }
    const PlotAxis &XAxis() const { return m_x; }
    const PlotAxis &YAxis() const { return m_y; }
    void PauseAll();
    void ResumeAll();

    // Set: append (x, y) to channel k; cleared: clear it. A k that the user
    // removed in the editor is skipped, so reception goes on.
    void Feed(int k, quint64 x, float y, bool set) override;

    // request() is called on the first change after the plot was painted: a
    // packet's eight appends, or a burst of them, ask for one repaint.
    void SetRepaintRequest(std::function<void()> request) { m_request = std::move(request); }
    bool RepaintRequested() const { return m_requested; }
    void Painted() { m_requested = false; }

    // Called by the channels.
    void Tracked(double x, double y)
    {
        m_x.Track(x);
        m_y.Track(y);
        Changed();
    }
    void Changed()
    {
        if (m_requested)
            return;
        m_requested = true;
        if (m_request)
            m_request();
    }

private:
    std::vector<std::unique_ptr<PlotChannel>> m_channels;
    PlotAxis m_x{QStringLiteral("X-Axis 1"), 0, 100, iptsScrollSmooth, ipafsAuto};
    PlotAxis m_y{QStringLiteral("Y-Axis 1"), -2.5, 5, iptsScaleMinMax, ipafsNone};
    std::function<void()> m_request;
    bool m_requested = false;
};
