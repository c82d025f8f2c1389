#pragma once

#include <QString>
#include <cmath>
#include <optional>

// How an axis follows the values it tracks.
enum TiPlotTrackingStyle {
    iptsScrollSmooth, // keep the span, move the range so the value is just inside
    iptsScaleMinMax,  // raise the top or move the bottom, never narrow
};

// What the first value an axis ever tracks does before the tracking style runs.
enum TiPlotAlignFirstStyle {
    ipafsAuto, // a first value outside the range moves Min onto it
    ipafsNone, // nothing
};

// What tracking reads and moves: the range, the rules, and whether the axis
// has tracked a value yet. A plain value, so a run of values can be tracked
// on a copy the compiler keeps in registers.
struct AxisTracking {
    double min = 0;
    double span = 1;
    TiPlotTrackingStyle style = iptsScrollSmooth;
    TiPlotAlignFirstStyle alignFirst = ipafsNone;
    bool enabled = true;
    bool hasTracked = false;

    // Moves the range by the rules of the tracking style; nothing while paused.
    void Track(double v)
    {
        // Most values fall inside the range, which then stays as it is.
        if ((hasTracked && v >= min && v <= min + span) || !enabled || !std::isfinite(v))
            return;
        if (!hasTracked) {
            hasTracked = true;
            if (alignFirst == ipafsAuto && (v < min || v > min + span))
                min = v;
        }
        if (style == iptsScrollSmooth) {
            if (v > min + span)
                min = v - span;
            else if (v < min)
                min = v;
        } else {
            if (v > min + span)
                span = v - min;
            else if (v < min)
                min = v;
        }
    }
};

// One axis of the plot: the visible range Min .. Min + Span and the rules by
// which appended values move it. A plain value class; a view tracks every
// appended point with it.
class PlotAxis {
public:
    PlotAxis(QString name, double min, double span, TiPlotTrackingStyle style,
             TiPlotAlignFirstStyle alignFirst);

    const QString &Name() const { return m_name; }
    double Min() const { return m_t.min; }
    double Span() const { return m_t.span; }
    double Max() const { return m_t.min + m_t.span; }
    void SetMin(double min);
    void SetSpan(double span); // finite and > 0, else EAxisError

    TiPlotTrackingStyle TrackingStyle() const { return m_t.style; }
    void SetTrackingStyle(TiPlotTrackingStyle style) { m_t.style = style; }
    TiPlotAlignFirstStyle TrackingAlignFirstStyle() const { return m_t.alignFirst; }
    void SetTrackingAlignFirstStyle(TiPlotAlignFirstStyle s) { m_t.alignFirst = s; }

    bool TrackingEnabled() const { return m_t.enabled; }
    bool HasTracked() const { return m_t.hasTracked; }

    // Moves the range by the rules of the tracking style; nothing while paused.
    void Track(double v) { m_t.Track(v); }
    // For tracking many values on a copy: take it, track, put the range back.
    const AxisTracking &Tracking() const { return m_t; }
    void TrackedOnCopy(const AxisTracking &t)
    {
        m_t.min = t.min;
        m_t.span = t.span;
        m_t.hasTracked = t.hasTracked;
    }

    // Pause turns tracking off and remembers the range (a second pause keeps
    // the first remembered range). Resume turns it on again and, with
    // RestoreValuesOnResume, puts the remembered range back.
    void Pause();
    void Resume();
    bool RestoreValuesOnResume = true;
    // Where the major ticks are counted from; none: from 0. A triggered view
    // counts them from its trigger, so its grid stands still with the trace.
    std::optional<double> TickOrigin;

    // The same ranges in other units (packets to seconds and back): f(min,
    // span) turns the range, and then the one remembered on pause.
    template <class F>
    void Remap(F &&f)
    {
        f(m_t.min, m_t.span);
        f(m_pausedMin, m_pausedSpan);
    }

    // User navigation: scale the span around the centre, or shift the range.
    void Zoom(double factor);
    void Scroll(double delta) { m_t.min += delta; }

private:
    QString m_name;
    AxisTracking m_t;
    bool m_paused = false;
    double m_pausedMin = 0;
    double m_pausedSpan = 1;
};
