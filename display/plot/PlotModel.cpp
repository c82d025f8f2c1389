/*
 * Keeps one view's axes in step with a shared channel list by reading appended points only when
 * the axes are asked for. CatchUp compares the list's running count with m_read and tracks what is
 * new, and changes to looks go out through the list. Changed lets one repaint request through
 * until Painted clears the flag.
 */
#include "PlotModel.h"

#include <utility>

PlotModel::PlotModel() : PlotModel(PlotChannels::Designed()) {}

PlotModel::PlotModel(std::shared_ptr<PlotChannels> channels, std::shared_ptr<ChannelLooks> looks)
    : m_channels(std::move(channels)), m_looks(looks ? std::move(looks) : std::make_shared<ChannelLooks>())
{
    m_read = m_channels->Appended();
    m_channels->AddReader(this);
}

// The aliasing pointer owns nothing, so destroying the view does not delete the channels.
PlotModel::PlotModel(PlotChannels &channels)
    : PlotModel(std::shared_ptr<PlotChannels>(std::shared_ptr<void>(), &channels))
{
}

PlotModel::~PlotModel()
{
    m_channels->RemoveReader(this);
}

void PlotModel::CatchUp() const
{
    if (m_read == m_channels->Appended())
        return;
    m_read = m_channels->Appended();
    if (!m_x.TrackingEnabled() && !m_y.TrackingEnabled()) {
        // Points that come while both axes are paused are passed over for good, so resuming does
        // not replay them.
        m_channels->Skip(this);
        return;
    }
    // As each point would have been tracked when it came: X, then Y.
    AxisTracking x = m_x.Tracking(), y = m_y.Tracking();
    // The y axis is in the channels' units.
    m_channels->Read(this, [&x, &y](double px, double py, bool trackY, const ChannelUnit &unit) {
        x.Track(px);
        if (trackY)
            y.Track(unit.FromVolts(py));
    });
    m_x.TrackedOnCopy(x);
    m_y.TrackedOnCopy(y);
}

void PlotModel::SetColor(int k, QColor color)
{
    m_looks->SetColor(Channel(k), color);
    m_channels->Changed();
}

void PlotModel::SetShown(int k, bool shown)
{
    m_looks->SetShown(Channel(k), k, shown);
    m_channels->Changed();
}

std::optional<QString> PlotModel::CommonUnit() const
{
    std::optional<QString> unit;
    for (int k = 0; k < ChannelCount(); ++k) {
        if (!Look(k).shown)
            continue;
        const QString &symbol = Channel(k).Unit().symbol;
        // An empty symbol counts as a unit too: a shown channel without one beside a channel in V
        // gives no common unit.
        if (unit && *unit != symbol)
            return std::nullopt;
        unit = symbol;
    }
    return unit.value_or(QString());
}

PlotChannel &PlotModel::AddChannel(QString title, QColor color)
{
    PlotChannel &c = m_channels->Add(std::move(title));
    m_looks->SetColor(c, color);
    return c;
}

void PlotModel::PauseAll()
{
    XAxis().Pause();
    YAxis().Pause();
    Changed();
}

void PlotModel::ResumeAll()
{
    // XAxis() catches up while tracking is still off, before Resume turns it on.
    XAxis().Resume();
    YAxis().Resume();
    Changed();
}

void PlotModel::TakeAxes(const PlotModel &other)
{
    // Uses up this view's own pending points first; otherwise the next catch-up would run them
    // through the axes just taken over.
    CatchUp();
    m_x = other.XAxis();
    m_y = other.YAxis();
    Changed();
}

void PlotModel::Painted()
{
    m_requested = false;
    m_channels->Rearm();
}

void PlotModel::Changed()
{
    if (m_requested)
        return;
    // Set before the callback, so a change made inside it does not ask again.
    m_requested = true;
    if (m_request)
        m_request();
}
