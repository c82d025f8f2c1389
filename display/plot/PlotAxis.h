#pragma once

#include <QString>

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

// One axis of the plot: the visible range Min .. Min + Span and the rules by
// which appended values move it. A plain value class; the plot calls Track()
// for every appended point.
class PlotAxis {
public:
    PlotAxis(QString name, double min, double span, TiPlotTrackingStyle style,
             TiPlotAlignFirstStyle alignFirst);

    const QString &Name() const { return m_name; }
    double Min() const { return m_min; }
    double Span() const { return m_span; }
    double Max() const { return m_min + m_span; }
    void SetMin(double min);
    void SetSpan(double span); // finite and > 0, else EAxisError

    TiPlotTrackingStyle TrackingStyle() const { return m_style; }
    void SetTrackingStyle(TiPlotTrackingStyle style) { m_style = style; }
    TiPlotAlignFirstStyle TrackingAlignFirstStyle() const { return m_alignFirst; }
    void SetTrackingAlignFirstStyle(TiPlotAlignFirstStyle s) { m_alignFirst = s; }

    bool TrackingEnabled() const { return m_trackingEnabled; }
    bool HasTracked() const { return m_hasTracked; }

    // Moves the range by the rules of the tracking style; nothing while paused.
    void Track(double v);

    // Pause turns tracking off and remembers the range (a second pause keeps
    // the first remembered range). Resume turns it on again and, with
    // RestoreValuesOnResume, puts the remembered range back.
    void Pause();
    void Resume();
    bool RestoreValuesOnResume = true;

    // User navigation: scale the span around the centre, or shift the range.
    void Zoom(double factor);
    void Scroll(double delta) { m_min += delta; }

private:
    QString m_name;
    double m_min = 0;
    double m_span = 1;
    TiPlotTrackingStyle m_style = iptsScrollSmooth;
    TiPlotAlignFirstStyle m_alignFirst = ipafsNone;
    bool m_trackingEnabled = true;
    bool m_hasTracked = false;
    bool m_paused = false;
    double m_pausedMin = 0;
    double m_pausedSpan = 1;
};
