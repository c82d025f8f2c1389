#pragma once

#include "ChannelPoints.h"

#include <QList>

// A channel that just keeps its points, for testing the store files without a plot.
class VectorChannel : public ChannelPoints {
public:
    qsizetype Count() const override { return points.size(); }
    PlotPoint Point(qsizetype i) const override { return points.at(i); }
    void Append(double x, double y) override { points.append({x, y, false}); }
    void MarkLastNull() override { points.last().null = true; }
    void Clear() override { points.clear(); }

    QList<PlotPoint> points;
};
