#include "PlotModel.h"

#include <cmath>
#include <utility>

PlotModel::PlotModel() : PlotModel(PlotChannels::Designed()) {}

PlotModel::PlotModel(std::shared_ptr<PlotChannels> channels, std::shared_ptr<ChannelLooks> looks)
    : m_channels(std::move(channels)), m_looks(looks ? std::move(looks) : std::make_shared<ChannelLooks>())
{
    m_read = m_channels->Appended();
    m_channels->AddReader(this);
}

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
        m_channels->Skip(this);
        return;
    }
    // As each point would have been tracked when it came: X, then Y.
    AxisTracking x = m_x.Tracking(), y = m_y.Tracking();
    // The y axis is in the channels' units. On a time axis X tracks the
    // time of the point's x; one without a time moves Y only.
    if (m_timeAxis) {
        const XTimeline *timeline = m_channels->Timeline();
        m_channels->Read(this, [&x, &y, timeline](double px, double py, bool trackY, const ChannelUnit &unit) {
            if (timeline && px >= 0)
                if (const std::optional<double> t = timeline->SecondsAt(quint64(px)))
                    x.Track(*t);
            if (trackY)
                y.Track(unit.FromVolts(py));
        });
    } else {
        m_channels->Read(this, [&x, &y](double px, double py, bool trackY, const ChannelUnit &unit) {
            x.Track(px);
            if (trackY)
                y.Track(unit.FromVolts(py));
        });
    }
    m_x.TrackedOnCopy(x);
    m_y.TrackedOnCopy(y);
}

void PlotModel::SetTimeAxis(bool on)
{
    // Channels whose x has no times (a CSV of another kind) stay on packets.
    if (on == m_timeAxis || (on && !m_channels->Timeline()))
        return;
    CatchUp();
    // The span goes over at the packet rate of the moment; the range keeps
    // its data at one end: the newest at the right while the axis tracks,
    // the left end's while it is paused.
    const double rate = m_seconds.Rate();
    const bool right = m_x.TrackingEnabled();
    m_x.Remap([this, on, rate, right](double &min, double &span) {
        const double end = right ? min + span : min;
        const double to = on ? m_seconds.SecondsOrRate(end) : m_seconds.XAt(end);
        const double newSpan = rate > 0 ? (on ? span / rate : span * rate) : span;
        if (!std::isfinite(to) || !std::isfinite(newSpan) || newSpan <= 0)
            return;
        span = newSpan;
        min = right ? to - newSpan : to;
    });
    m_timeAxis = on;
    Changed();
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
    XAxis().Resume();
    YAxis().Resume();
    Changed();
}

void PlotModel::TakeAxes(const PlotModel &other)
{
    CatchUp();
    m_x = other.XAxis();
    m_y = other.YAxis();
    m_timeAxis = other.m_timeAxis;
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
    m_requested = true;
    if (m_request)
        m_request();
}
