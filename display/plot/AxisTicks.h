#pragma once

#include <QString>
#include <vector>

// Major tick positions of a range: a step of 1, 2 or 5 times a power of ten,
// so that at most maxTicks steps fit into the span.
struct AxisTicks {
    double step = 1;
    int decimals = 0; // digits after the point that tell the labels apart
    std::vector<double> majors;

    // Ticks at origin + k * step (a triggered view keeps its grid on the trigger).
    static AxisTicks For(double min, double span, int maxTicks, double origin = 0);
    QString Label(double v) const;
};
