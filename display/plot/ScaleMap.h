#pragma once

#include <QPointF>
#include <QRectF>
#include <cmath>

class PlotAxis;

// The map between plot values and pixels: the visible x and y ranges and the
// data rectangle they fill. x grows to the right from the rectangle's left
// edge, y grows upwards from its bottom edge. A plain value that keeps its
// pixels per unit worked out; the renderer and its reducer, the canvas's
// mouse handling, the cursor, the zoom box and the spectrum all go through it.
//
// For a logarithmic y axis the y range is given in decades (log10 of the
// values), and LogYToPixel places a value on it.
class ScaleMap {
public:
    ScaleMap() = default;
    ScaleMap(double xMin, double xSpan, double yMin, double ySpan, const QRectF &data)
        : m_xMin(xMin), m_xSpan(xSpan), m_yMin(yMin), m_ySpan(ySpan), m_data(data),
          m_kx(data.width() / xSpan), m_ky(data.height() / ySpan)
    {
    }
    ScaleMap(const PlotAxis &x, const PlotAxis &y, const QRectF &data);

    double XMin() const { return m_xMin; }
    double XSpan() const { return m_xSpan; }
    double XMax() const { return m_xMin + m_xSpan; }
    double YMin() const { return m_yMin; }
    double YSpan() const { return m_ySpan; }
    double YMax() const { return m_yMin + m_ySpan; }
    const QRectF &Data() const { return m_data; }
    // Pixels per unit of x and of y.
    double XFactor() const { return m_kx; }
    double YFactor() const { return m_ky; }

    double XToPixel(double x) const { return m_data.left() + (x - m_xMin) * m_kx; }
    double YToPixel(double y) const { return m_data.bottom() - (y - m_yMin) * m_ky; }
    QPointF ToPixel(double x, double y) const { return {XToPixel(x), YToPixel(y)}; }
    double PixelToX(double px) const { return m_xMin + (px - m_data.left()) / m_kx; }
    double PixelToY(double py) const { return m_yMin + (m_data.bottom() - py) / m_ky; }
    QPointF ToValue(const QPointF &px) const { return {PixelToX(px.x()), PixelToY(px.y())}; }

    // The row of v > 0 on a logarithmic y axis whose range is in decades.
    double LogYToPixel(double v) const { return YToPixel(std::log10(v)); }

    // The same view on a pixel grid k times finer: device pixels at a device
    // pixel ratio of k, or the columns of a vector picture.
    ScaleMap Scaled(double k) const
    {
        return {m_xMin, m_xSpan, m_yMin, m_ySpan,
                QRectF(m_data.topLeft() * k, m_data.size() * k)};
    }

    // The same view for a channel's volts when y is in unit: the y range
    // mapped back through it (upside down for a negative gain), so the
    // points are placed as they read in the unit without scaling each.
    ScaleMap InVolts(double gain, double offset) const
    {
        if (gain == 1 && offset == 0)
            return *this;
        return {m_xMin, m_xSpan, (m_yMin - offset) / gain, m_ySpan / gain, m_data};
    }

    bool operator==(const ScaleMap &) const = default;

private:
    double m_xMin = 0;
    double m_xSpan = 1;
    double m_yMin = 0;
    double m_ySpan = 1;
    QRectF m_data{0, 0, 1, 1};
    double m_kx = 1;
    double m_ky = 1;
};
