#pragma once

#include "ChannelUnit.h"

#include <QString>
#include <optional>

class PointStore;

// What the data cursor shows for each trace.
enum class CursorMode { ValueXY, ValueX, ValueY, Period, PeakPeak, Frequency };

QString CursorModeText(CursorMode mode); // "Value X-Y", "Value X", ...

// Readings of one trace. The value at x is the spline of the newest run that
// spans x (SplineValueAt), whatever the zoom; period, peak-to-peak and
// frequency are measured over the points in [xMin, xMax].
namespace CursorReadout {
std::optional<double> ValueAt(const PointStore &points, double x);
std::optional<double> PeakPeak(const PointStore &points, double xMin, double xMax);
std::optional<double> Period(const PointStore &points, double xMin, double xMax);
// x as the cursor shows it, for a view span wide: a whole number with all its
// digits, otherwise fixed-point to a thousandth of the span.
QString XText(double x, double span);
// One line for the cursor's box, such as "Channel 1: 12.5, 731.234 mV": the
// values in the channel's unit, period and frequency in x steps.
QString Text(CursorMode mode, const QString &title, const PointStore &points, double x, double xMin,
             double xMax, const ChannelUnit &unit = {});
} // namespace CursorReadout
