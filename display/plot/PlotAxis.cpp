/*
 * Keeps an axis range finite and its span positive when set, zoomed, paused or resumed. The
 * setters throw before storing a bad value, whereas Zoom ignores a bad result.
 */
#include "PlotAxis.h"

#include "Error.h"

#include <cmath>

PlotAxis::PlotAxis(QString name, double min, double span, TiPlotTrackingStyle style,
                   TiPlotAlignFirstStyle alignFirst)
    : m_name(std::move(name))
{
    m_t.style = style;
    m_t.alignFirst = alignFirst;
    SetMin(min);
    SetSpan(span);
}

void PlotAxis::SetMin(double min)
{
    if (!std::isfinite(min))
        throw VarnelError(QStringLiteral("'%1' is not a valid axis minimum").arg(min));
    m_t.min = min;
}

void PlotAxis::SetSpan(double span)
{
    if (!std::isfinite(span) || span <= 0)
        throw VarnelError(QStringLiteral("'%1' is not a valid axis span").arg(span));
    m_t.span = span;
}

void PlotAxis::Pause()
{
    if (!m_paused) {
        m_paused = true;
        m_pausedMin = m_t.min;
        m_pausedSpan = m_t.span;
    }
    m_t.enabled = false;
}

void PlotAxis::Resume()
{
    // Without a pause before it, Resume must not restore: the remembered fields would still hold
    // their defaults.
    if (m_paused && RestoreValuesOnResume) {
        m_t.min = m_pausedMin;
        m_t.span = m_pausedSpan;
    }
    m_paused = false;
    m_t.enabled = true;
}

void PlotAxis::Zoom(double factor)
{
    const double span = m_t.span * factor;
    if (!std::isfinite(span) || span <= 0)
        return;
    // Uses the old span, so it must run before the assignment below: 0 to 100 zoomed by 0.5
    // becomes 25 to 75.
    m_t.min += (m_t.span - span) / 2;
    m_t.span = span;
}
