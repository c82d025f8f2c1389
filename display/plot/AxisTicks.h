#pragma once

#include <QString>
#include <vector>

// Major tick positions of a range: a step of 1, 2 or 5 times a power of ten,
// so that at most maxTicks steps fit into the span.
struct AxisTicks {
    double step = 1;
    int decimals = 0; // digits after the point that tell the labels apart
    std::vector<double> majors;

    static AxisTicks For(double min, double span, int maxTicks);
    QString Label(double v) const;
};
