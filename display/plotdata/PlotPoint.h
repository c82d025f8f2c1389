#pragma once

// One point of a channel. A null point has an x but no value: it splits the trace.
struct PlotPoint {
    double x = 0;
    double y = 0;
    bool null = false;

    friend bool operator==(const PlotPoint &, const PlotPoint &) = default;
};
