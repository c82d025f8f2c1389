#include "ChartTrigger.h"

#include "PlotCanvas.h"
#include "PlotModel.h"

#include <QEvent>
#include <algorithm>
#include <cmath>

ChartTrigger::ChartTrigger(PlotModel &model, PlotCanvas *canvas, QObject *parent)
    : QObject(parent), m_model(model), m_canvas(canvas),
      m_drag([this]() -> std::optional<double> { return m_marks.shown ? std::optional(m_marks.level) : std::nullopt; },
             [this](double level) { emit LevelDragged(level); })
{
    m_canvas->installEventFilter(this);
    m_canvas->SetTriggerParts(&m_marks, &m_drag);
}

ChartTrigger::~ChartTrigger()
{
    if (m_canvas)
        m_canvas->SetTriggerParts(nullptr, nullptr);
}

bool ChartTrigger::hasSource() const
{
    return m_settings.source >= 0 && m_settings.source < m_model.ChannelCount();
}

TriggerCondition ChartTrigger::condition() const
{
    TriggerCondition c{m_settings.level, m_settings.hysteresis.value_or(0), m_settings.slope, m_settings.holdoff};
    if (!hasSource())
        return c;
    const ChannelUnit &unit = m_model.Channel(m_settings.source).Unit();
    c.level = unit.ToVolts(m_settings.level);
    if (unit.gain != 0 && std::isfinite(unit.gain)) {
        c.hysteresis /= std::abs(unit.gain);
        // A negative gain turns the unit's rising edges into falling volts.
        if (unit.gain < 0 && c.slope != TriggerSlope::Either)
            c.slope = c.slope == TriggerSlope::Rising ? TriggerSlope::Falling : TriggerSlope::Rising;
    }
    return c;
}

qsizetype ChartTrigger::armFrom() const
{
    if (!hasSource())
        return 0;
    const PointStore &points = m_model.Channel(m_settings.source).ShownPoints();
    const qsizetype n = points.Count();
    // Single waits for what comes; the others may find a trigger in the view already.
    if (n == 0 || m_settings.mode == TriggerMode::Single || points.Pieces().empty()
        || points.Pieces().back().last != n - 1)
        return n;
    const PointPiece &last = points.Pieces().back();
    return points.LowerBound(last.first, last.last, points.X(n - 1) - m_model.XAxis().Span());
}

void ChartTrigger::resumeY()
{
    PlotAxis &y = m_model.YAxis();
    const bool restore = y.RestoreValuesOnResume;
    y.RestoreValuesOnResume = false;
    y.Resume();
    y.RestoreValuesOnResume = restore;
}

TriggerSettings ChartTrigger::Apply(const TriggerSettings &settings)
{
    TriggerSettings s = settings;
    s.source = std::clamp(s.source, 0, std::max(0, m_model.ChannelCount() - 1));
    s.position = std::isfinite(s.position) ? std::clamp(s.position, 0.0, 1.0) : 0.1;
    s.holdoff = std::isfinite(s.holdoff) ? std::max(0.0, s.holdoff) : 0;
    if (!std::isfinite(s.level))
        s.level = m_settings.level;
    if (s.hysteresis && !(std::isfinite(*s.hysteresis) && *s.hysteresis > 0))
        s.hysteresis.reset();
    const bool wasOn = m_settings.on;
    if (!s.on) {
        m_settings = s;
        m_marks.shown = false;
        if (wasOn) {
            m_model.ResumeAll(); // back to the axes' own tracking
            m_canvas->update();
            emit StateChanged();
        }
        return s;
    }
    if (!s.hysteresis) // the y axis shows the channels in their units
        s.hysteresis = 0.01 * m_model.YAxis().Span();
    const bool rearm = !wasOn || s.source != m_settings.source || s.mode != m_settings.mode;
    m_settings = s;
    if (!wasOn) {
        m_model.XAxis().Pause(); // the trigger moves it from now on
        resumeY();
    }
    if (rearm) {
        m_tracker.Arm(condition(), s.mode, armFrom());
        m_searched = nullptr; // the next frame takes the points the chart shows then
    }
    else
        m_tracker.Change(condition(), s.mode);
    m_pausedForCapture = m_tracker.CurrentState() == TriggerTracker::State::Captured;
    m_model.Changed();
    m_canvas->update();
    emit StateChanged();
    return s;
}

void ChartTrigger::Resume()
{
    if (!m_settings.on)
        return;
    resumeY();
    if (m_settings.mode == TriggerMode::Single) {
        m_tracker.Arm(condition(), TriggerMode::Single, armFrom());
        m_searched = nullptr;
        m_pausedForCapture = false;
    }
    m_model.Changed();
    m_canvas->update();
    emit StateChanged();
}

void ChartTrigger::Frame()
{
    if (!m_settings.on || !hasSource()) {
        m_marks.shown = false;
        if (m_model.XAxis().TickOrigin) // also one taken over from another chart
            m_model.XAxis().TickOrigin.reset();
        return;
    }
    const PlotChannel &channel = m_model.Channel(m_settings.source);
    PlotAxis &x = m_model.XAxis();
    // The trigger reads what the chart shows: the filtered points once a view
    // filter has them, at the same indexes as the recorded ones.
    const PointStore &points = channel.ShownPoints();
    if (&points != m_searched) {
        if (m_searched)
            m_tracker.Change(condition(), m_settings.mode);
        m_searched = &points;
    }
    // A paused chart holds its view; the search goes on when it resumes.
    if (m_model.YAxis().TrackingEnabled()) {
        // The search works in plotted x; on a time axis the span and the view's
        // Min go over to seconds at the packet rate.
        const ViewSeconds *seconds = m_model.Seconds();
        const double rate = seconds ? seconds->Rate() : 1;
        if (rate > 0) {
            const double span = seconds ? x.Span() * rate : x.Span();
            const std::optional<double> min = m_tracker.Advance(points, span, m_settings.position);
            if (min && std::isfinite(*min))
                x.SetMin(seconds ? seconds->SecondsOrRate(*min + m_settings.position * span)
                                       - m_settings.position * x.Span()
                                 : *min);
        }
        if (m_tracker.CurrentState() == TriggerTracker::State::Captured && !m_pausedForCapture) {
            m_pausedForCapture = true;
            m_model.PauseAll();
        }
    }
    const TriggerTracker::State state = m_tracker.CurrentState();
    m_marks.shown = true;
    m_marks.level = m_settings.level; // plotted, like the traces, in the channel's unit
    m_marks.color = m_model.Look(m_settings.source).color;
    m_marks.x = state == TriggerTracker::State::Triggered || state == TriggerTracker::State::Captured
                    ? m_tracker.Shown()
                    : std::nullopt;
    if (m_marks.x && m_model.Seconds())
        m_marks.x = m_model.Seconds()->SecondsOrRate(*m_marks.x);
    x.TickOrigin = m_marks.x;
    if (state != m_state) {
        m_state = state;
        emit StateChanged();
    }
}

bool ChartTrigger::eventFilter(QObject *watched, QEvent *event)
{
    // The type first: events of a canvas being destroyed (no longer a
    // PlotCanvas then) pass here too, and the pointer must not look at them.
    if (event->type() == QEvent::Paint && watched == m_canvas)
        Frame();
    return QObject::eventFilter(watched, event);
}
