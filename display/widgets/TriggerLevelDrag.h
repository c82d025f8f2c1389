#pragma once

#include <QPointF>
#include <functional>
#include <optional>

class ScaleMap;

// The trigger level as a horizontal line that the mouse can take: a press
// within a few pixels of it takes it in any toolbar mode, and moving the
// mouse moves the level. The canvas hands it its presses first.
class TriggerLevelDrag {
public:
    static constexpr double Reach = 4; // pixels either side of the line

    // level: the line's plotted y, none while there is no line; moved: the
    // plotted y it is dragged to.
    TriggerLevelDrag(std::function<std::optional<double>()> level, std::function<void(double)> moved)
        : m_level(std::move(level)), m_moved(std::move(moved))
    {
    }

    // Whether the press took the line.
    bool Press(QPointF pos, const ScaleMap &map);
    // Whether a drag of the line is under way (then the move is its).
    bool Move(QPointF pos, const ScaleMap &map);
    void Release() { m_dragging = false; }
    bool Dragging() const { return m_dragging; }

private:
    std::function<std::optional<double>()> m_level;
    std::function<void(double)> m_moved;
    bool m_dragging = false;
};
