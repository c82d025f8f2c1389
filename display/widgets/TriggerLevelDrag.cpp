/*
 * Takes a press within Reach of the level's line as the start of a drag, then reports plotted y
 * values to the callback until Release.
 */
#include "TriggerLevelDrag.h"

#include "ScaleMap.h"

#include <cmath>

bool TriggerLevelDrag::Press(QPointF pos, const ScaleMap &map)
{
    const std::optional<double> level = m_level ? m_level() : std::nullopt;
    m_dragging = level && std::abs(map.YToPixel(*level) - pos.y()) <= Reach;
    return m_dragging;
}

bool TriggerLevelDrag::Move(QPointF pos, const ScaleMap &map)
{
    if (!m_dragging)
        return false;
    const double y = map.PixelToY(pos.y());
    if (std::isfinite(y))
        m_moved(y);
    return true;
}
