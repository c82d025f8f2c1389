#pragma once

#include "FeedChannel.h"
#include "PlotAxis.h"
#include "PlotChannels.h"
#include "RepaintThrottle.h"

#include <QElapsedTimer>
#include <functional>
#include <memory>

// One view of a channel list: the X and Y axes shared by its channels, and
// the throttled repaint requests their changes cause. The channels may be
// shown by other views too, each with axes of its own. No widgets: the chart
// widget owns one and paints it.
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

    // Repaint requests: request() is called at most once a frame; when a change
    // comes sooner, schedule(delayMs) is called once so the owner can show it
    // later through FlushPending().
    void SetRepaintHandlers(std::function<void()> request, std::function<void(int delayMs)> schedule);
    void SetClock(std::function<qint64()> nowNs); // monotonic nanoseconds; tests pass their own
    RepaintThrottle &Throttle() { return m_throttle; }
    void FlushPending();
    void Painted() { m_throttle.Painted(); }

    // Called by the channel list for every view that follows it.
    void Tracked(double x, double y)
    {
        m_x.Track(x);
        m_y.Track(y);
        Changed();
    }
    void Changed()
    {
        // Once a change waits for the timer, later ones need not read the clock.
        if (!m_throttle.Pending())
            changedNow();
    }

private:
    void changedNow();

    std::shared_ptr<PlotChannels> m_channels;
    PlotAxis m_x{QStringLiteral("X-Axis 1"), 0, 100, iptsScrollSmooth, ipafsAuto};
    PlotAxis m_y{QStringLiteral("Y-Axis 1"), -2.5, 5, iptsScaleMinMax, ipafsNone};
    RepaintThrottle m_throttle{60};
    std::function<void()> m_request;
    std::function<void(int)> m_schedule;
    std::function<qint64()> m_clock;
    QElapsedTimer m_elapsed;
};
