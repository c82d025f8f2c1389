#pragma once

#include "ChannelPoints.h"

#include <vector>

// Points parsed away from the plot (on a worker thread), to be appended to a
// plot channel afterwards.
class PointList : public ChannelPoints {
public:
    qsizetype Count() const override { return qsizetype(m_points.size()); }
    PlotPoint Point(qsizetype i) const override { return m_points[size_t(i)]; }
    void Append(double x, double y) override { m_points.push_back({x, y, false}); }
    void MarkLastNull() override { m_points.back().null = true; }
    void Clear() override { m_points.clear(); }

    const std::vector<PlotPoint> &Points() const { return m_points; }

private:
    std::vector<PlotPoint> m_points;
};
