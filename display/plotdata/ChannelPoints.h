#pragma once

#include "PlotPoint.h"

#include <QtGlobal>

// The operations the channel store files need from one plot channel: read its
// points in append order, and refill it. Append goes through the plot, so the
// axes track every loaded point as they track live ones.
class ChannelPoints {
public:
    virtual ~ChannelPoints() = default;
    virtual qsizetype Count() const = 0;
    virtual PlotPoint Point(qsizetype i) const = 0;
    virtual void Append(double x, double y) = 0;
    virtual void MarkLastNull() = 0;
    virtual void Clear() = 0;
};
