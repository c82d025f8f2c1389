#pragma once

#include "FeedChannel.h"
#include "PlotAxis.h"
#include "PlotChannels.h"

#include <functional>
#include <memory>

// One view of a channel list: the X and Y axes shared by its channels, and
// the repaint requests their changes cause. The channels may be shown by
// other views too, each with axes of its own. No widgets: the chart widget
// owns one and paints it; its window paces the frames.
class PlotModel : public FeedChannel {
public:
    PlotModel(); // the eight channels and two axes of the window's plot
    // A view of channels that other views may show too; it follows them
    // while it exists.
    explicit PlotModel(std::shared_ptr<PlotChannels> channels);
    ~PlotModel() override;
    PlotModel(const PlotModel &) = delete;
    PlotModel &operator=(const PlotModel &) = delete;

    PlotChannels &Channels() { return *m_channels; }
    const PlotChannels &Channels() const { return *m_channels; }
    const std::shared_ptr<PlotChannels> &SharedChannels() const { return m_channels; }

    int ChannelCount() const { return m_channels->Count(); }
    // The channel at position k; EListError "List index out of bounds (k)" if none.
    PlotChannel &Channel(int k) { return m_channels->Channel(k); }
    const PlotChannel &Channel(int k) const { return m_channels->Channel(k); }
    PlotChannel &AddChannel(QString title, QColor color) { return m_channels->Add(std::move(title), color); }
    void RemoveChannel(int k) { m_channels->Remove(k); } // EListError if none

    PlotAxis &XAxis() { return m_x; }
    PlotAxis &YAxis() { return m_y; }
    const PlotAxis &XAxis() const { return m_x; }
    const PlotAxis &YAxis() const { return m_y; }
    void PauseAll();
    void ResumeAll();
    // Both axes as another view has them: range, tracking and what was remembered on pause.
    void TakeAxes(const PlotModel &other);

    // Set: append (x, y) to channel k; cleared: clear it. A k that the user
    // removed in the editor is skipped, so reception goes on.
    void Feed(int k, quint64 x, float y, bool set) override;

    // request() is called on the first change after the plot was painted: a
    // packet's eight appends, or a burst of them, ask for one repaint.
    void SetRepaintRequest(std::function<void()> request) { m_request = std::move(request); }
    bool RepaintRequested() const { return m_requested; }
    void Painted() { m_requested = false; }

    // Called by the channel list for every view that follows it.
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
    std::shared_ptr<PlotChannels> m_channels;
    PlotAxis m_x{QStringLiteral("X-Axis 1"), 0, 100, iptsScrollSmooth, ipafsAuto};
    PlotAxis m_y{QStringLiteral("Y-Axis 1"), -2.5, 5, iptsScaleMinMax, ipafsNone};
    std::function<void()> m_request;
    bool m_requested = false;
};
