#pragma once

#include "ScaleMap.h"

#include <QFont>
#include <algorithm>

class QPainter;
class ViewSeconds;

// The two vertical cursors A and B of a chart, kept in plotted x so they
// stay on their data while the view scrolls. A plain value: what takes one
// (a press near its line, a key) lives with the canvas.
struct CursorPair {
    enum Which { None, A, B };
    // Where a cursor's line lies against the view.
    enum class Side { Left, Inside, Right };

    bool shown = false;
    double a = 0;
    double b = 0;

    // A at a third and B at two thirds of the x range [min, min + span].
    void PlaceInView(double min, double span)
    {
        a = min + span / 3;
        b = min + span * 2 / 3;
    }
    double X(Which w) const { return w == B ? b : a; }
    void Set(Which w, double x) { (w == B ? b : a) = x; }
    // a <= b as a range.
    double Low() const { return std::min(a, b); }
    double High() const { return std::max(a, b); }

    // With seconds the map's x is a time axis, on which each cursor sits at
    // the time of its x.
    //
    // The shown cursor whose line is within reach pixels of column px, the
    // nearer one where both are; None elsewhere or when hidden.
    Which Near(const ScaleMap &map, double px, double reach = 4, const ViewSeconds *seconds = nullptr) const;
    Side SideOf(Which w, const ScaleMap &map, const ViewSeconds *seconds = nullptr) const;

    // The two lines with their letters, or an arrow at the edge for one off
    // view; nothing when hidden.
    void Paint(QPainter &p, const ScaleMap &map, const QFont &font, const ViewSeconds *seconds = nullptr) const;
};
