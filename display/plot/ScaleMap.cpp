/*
 * Copies the axes' ranges, so later axis changes leave the map untouched.
 */
#include "ScaleMap.h"

#include "PlotAxis.h"

ScaleMap::ScaleMap(const PlotAxis &x, const PlotAxis &y, const QRectF &data)
    : ScaleMap(x.Min(), x.Span(), y.Min(), y.Span(), data)
{
}
