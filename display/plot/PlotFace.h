#pragma once

#include "AxisTicks.h"
#include "LabelCache.h"

#include <QFont>
#include <QRect>

class PlotModel;
class QPainter;
class QPaintDevice;

// Where the parts of the plot's face go inside the rectangle it is drawn in.
struct PlotLayout {
    QRect outer;  // the whole face, bevel included
    QRect data;   // the data area the traces are drawn in
    QRect legend; // the legend rows
    int legendRow = 0;
    AxisTicks xTicks, yTicks;
    QString yUnit; // shown above the y scale: the unit of every shown channel, if they share one
};

// Everything of the plot but its traces: black background with a lowered
// bevel, the green grid, white scales with tick labels, and the legend. Drawn
// with QPainter, so every paint device gets the same face.
class PlotFace {
public:
    PlotFace();

    static QFont LabelFont();
    // The layout for rect on device; the tick spacing follows the width of
    // the labels, so long x values get fewer ticks.
    PlotLayout Layout(const QRect &rect, const PlotModel &model, const QPaintDevice *device) const;
    void Draw(QPainter &painter, const PlotLayout &layout, const PlotModel &model);
    // The face in two parts, Draw being both: what changes only with the y
    // axis, the size and the channels' titles and looks (background, bevel,
    // horizontal grid, y scale, legend), and what moves with the x axis
    // (vertical grid, x scale), drawn over the first.
    void DrawStill(QPainter &painter, const PlotLayout &layout, const PlotModel &model);
    void DrawMoving(QPainter &painter, const PlotLayout &layout, const PlotModel &model);

private:
    void drawXScale(QPainter &painter, const PlotLayout &layout, const PlotModel &model);
    void drawYScale(QPainter &painter, const PlotLayout &layout, const PlotModel &model);
    void drawLegend(QPainter &painter, const PlotLayout &layout, const PlotModel &model);

    QFont m_font;
    mutable LabelCache m_labels; // Layout measures through it too
};
