/*
 * Keeps an axis's visible range and moves it as values arrive or the user zooms. The setters,
 * which the constructor also uses, throw on values that are not finite and on a span that is not
 * positive.
 */
#include "PlotAxis.h"

#include "Error.h"

#include <cmath>

PlotAxis::PlotAxis(QString name, double min, double span, TiPlotTrackingStyle style,
                   TiPlotAlignFirstStyle alignFirst)
    : m_name(std::move(name)), m_style(style), m_alignFirst(alignFirst)
{
    SetMin(min);
    SetSpan(span);
}

void PlotAxis::SetMin(double min)
{
    if (!std::isfinite(min))
        throw VarnelError(QStringLiteral("'%1' is not a valid axis minimum").arg(min));
    m_min = min;
}

void PlotAxis::SetSpan(double span)
{
    if (!std::isfinite(span) || span <= 0)
        throw VarnelError(QStringLiteral("'%1' is not a valid axis span").arg(span));
    m_span = span;
}

void PlotAxis::Track(double v)
{
    if (!m_trackingEnabled || !std::isfinite(v))
        return;
    // Used up by the first finite value tracked while enabled. On 0 .. 10 with ipafsAuto, a first
    // value of 25 gives 25 .. 35; without it, smooth scrolling gives 15 .. 25.
    if (!m_hasTracked) {
        m_hasTracked = true;
        if (m_alignFirst == ipafsAuto && (v < m_min || v > m_min + m_span))
            m_min = v;
    }
    if (m_style == iptsScrollSmooth) {
        if (v > m_min + m_span)
            m_min = v - m_span;
        else if (v < m_min)
            m_min = v;
    } else {
        if (v > m_min + m_span)
            m_span = v - m_min;
        else if (v < m_min)
            m_min = v;
    }
}

void PlotAxis::Pause()
{
    if (!m_paused) {
        m_paused = true;
        m_pausedMin = m_min;
        m_pausedSpan = m_span;
    }
    m_trackingEnabled = false;
}

void PlotAxis::Resume()
{
    // Discards any zoom or scroll made during the pause.
    if (m_paused && RestoreValuesOnResume) {
        m_min = m_pausedMin;
        m_span = m_pausedSpan;
    }
    m_paused = false;
    m_trackingEnabled = true;
}

void PlotAxis::Zoom(double factor)
{
    const double span = m_span * factor;
    if (!std::isfinite(span) || span <= 0)
        return;
    // Halving a span of 10 from 0 gives 2.5 .. 7.5, so the centre stays at 5.
    m_min += (m_span - span) / 2;
    m_span = span;
}
