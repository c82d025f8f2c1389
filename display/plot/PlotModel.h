#pragma once

#include "FeedChannel.h"
#include "PlotAxis.h"
#include "PlotChannel.h"
#include "RepaintThrottle.h"

#include <QElapsedTimer>
#include <functional>
#include <memory>
#include <vector>

// What the plot holds: the ordered channel list, the shared X and Y axes, and
// the throttled repaint requests its changes cause. No widgets: the chart
// widget owns one and paints it.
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

    // Repaint requests: request() is called at most once a frame; when a change
    // comes sooner, schedule(delayMs) is called once so the owner can show it
    // later through FlushPending().
    void SetRepaintHandlers(std::function<void()> request, std::function<void(int delayMs)> schedule);
    void SetClock(std::function<qint64()> nowNs); // monotonic nanoseconds; tests pass their own
    RepaintThrottle &Throttle() { return m_throttle; }
    void FlushPending();
    void Painted() { m_throttle.Painted(); }

    // Called by the channels.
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

    std::vector<std::unique_ptr<PlotChannel>> m_channels;
    PlotAxis m_x{QStringLiteral("X-Axis 1"), 0, 100, iptsScrollSmooth, ipafsAuto};
    PlotAxis m_y{QStringLiteral("Y-Axis 1"), -2.5, 5, iptsScaleMinMax, ipafsNone};
    RepaintThrottle m_throttle{60};
    std::function<void()> m_request;
    std::function<void(int)> m_schedule;
    std::function<qint64()> m_clock;
    QElapsedTimer m_elapsed;
};
