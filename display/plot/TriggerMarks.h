#pragma once

#include <QColor>
#include <optional>

class QPainter;
class QRect;
class ScaleMap;

// The trigger's marks on a chart: the level as a dashed line across the data
// area with a pointer on the y axis, and the trigger point as a pointer on
// the x axis. In the plotted values, as the traces are drawn: the level in
// its channel's unit.
struct TriggerMarks {
    bool shown = false;
    double level = 0;
    std::optional<double> x; // none while no trigger is shown
    QColor color = QColor(255, 140, 0);

    // Draws over a finished frame, inside the rows of data (the part every
    // data frame draws anew).
    void Paint(QPainter &painter, const ScaleMap &map, const QRect &data) const;
};
