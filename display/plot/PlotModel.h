#pragma once

#include "ChannelLooks.h"
#include "PlotAxis.h"
#include "PlotChannels.h"

#include <functional>
#include <memory>
#include <optional>

// One view of a channel list: the X and Y axes shared by its channels, the
// channels' looks, and the repaint requests their changes cause. The channels
// may be shown by other views too, each with axes of its own. No widgets: the
// chart widget owns one and paints it; its window paces the frames.
//
// Appending a point does not touch a view. The view brings its axes up to
// date, running the points appended since it last did through the tracking
// rules in append order, whenever its axes are asked for: before it paints,
// and before pause, resume, zoom, scroll, the cursor, statistics, export, the
// editor or a test read or change them. So the axes end exactly as tracking
// every point as it came would leave them.
class PlotModel : private AppendReader {
public:
    PlotModel(); // the eight channels and two axes of the window's plot
    // A view of channels that other views may show too, in the looks those
    // views share (the designed colours when none are given).
    explicit PlotModel(std::shared_ptr<PlotChannels> channels, std::shared_ptr<ChannelLooks> looks = {});
    // A view of channels someone else owns; they outlive the view.
    explicit PlotModel(PlotChannels &channels);
    ~PlotModel() override;
    PlotModel(const PlotModel &) = delete;
    PlotModel &operator=(const PlotModel &) = delete;

    PlotChannels &Channels() { return *m_channels; }
    const PlotChannels &Channels() const { return *m_channels; }
    const std::shared_ptr<PlotChannels> &SharedChannels() const { return m_channels; }
    const std::shared_ptr<ChannelLooks> &SharedLooks() const { return m_looks; }

    int ChannelCount() const { return m_channels->Count(); }
    // The channel at position k; EListError "List index out of bounds (k)" if none.
    PlotChannel &Channel(int k) { return m_channels->Channel(k); }
    const PlotChannel &Channel(int k) const { return m_channels->Channel(k); }
    // How channel k is drawn; EListError if none.
    const ChannelLook &Look(int k) const { return m_looks->Of(Channel(k), k); }
    void SetColor(int k, QColor color);
    // Whether channel k is drawn in the views of these looks.
    void SetShown(int k, bool shown);
    // The unit every shown channel has, for the y axis: none when they
    // differ, an empty symbol when no channel is shown.
    std::optional<QString> CommonUnit() const;
    PlotChannel &AddChannel(QString title, QColor color);
    void RemoveChannel(int k) { m_channels->Remove(k); } // EListError if none

    // Up to date with every point appended so far.
    PlotAxis &XAxis() { return (CatchUp(), m_x); }
    PlotAxis &YAxis() { return (CatchUp(), m_y); }
    const PlotAxis &XAxis() const { return (CatchUp(), m_x); }
    const PlotAxis &YAxis() const { return (CatchUp(), m_y); }
    void PauseAll();
    void ResumeAll();
    // Both axes as another view has them: range, tracking and what was remembered on pause.
    void TakeAxes(const PlotModel &other);

    // Runs the points not yet tracked through both axes' tracking.
    void CatchUp() const;

    // request() is called on the first change after the plot was painted: a
    // packet's eight appends, or a burst of them, ask for one repaint.
    void SetRepaintRequest(std::function<void()> request) { m_request = std::move(request); }
    bool RepaintRequested() const { return m_requested; }
    void Painted();
    // A change of this view alone (its axes) that asks for a repaint.
    void Changed();

private:
    void ReadAll() override { CatchUp(); }
    void DataChanged() override { Changed(); }

    std::shared_ptr<PlotChannels> m_channels;
    std::shared_ptr<ChannelLooks> m_looks;
    mutable PlotAxis m_x{QStringLiteral("X-Axis 1"), 0, 100, iptsScrollSmooth, ipafsAuto};
    mutable PlotAxis m_y{QStringLiteral("Y-Axis 1"), -2.5, 5, iptsScaleMinMax, ipafsNone};
    mutable quint64 m_read = 0; // points of the list tracked (or skipped while paused)
    std::function<void()> m_request;
    bool m_requested = false;
};
