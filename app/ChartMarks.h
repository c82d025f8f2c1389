#pragma once

#include <QObject>
#include <QRect>
#include <array>
#include <functional>

class PlotCanvas;
class QPainter;

// The marks in the lower left corner of a chart's data area, left to right:
// recording, then publishing. They go on the canvas's overlay, so they belong
// to the screen only, never to saved pictures, prints or the clipboard.
class ChartMarks : public QObject {
    Q_OBJECT
public:
    enum class Slot { Record, Publish };
    // Paints a mark whose box starts at x = left; returns the x after it.
    using Painter = std::function<int(QPainter &painter, const QRect &data, int left)>;

    // The canvas's marks, made on first use and owned by the canvas.
    static ChartMarks &Of(PlotCanvas *canvas);
    // An empty painter takes the slot's mark away.
    void Set(Slot slot, Painter painter);

private:
    explicit ChartMarks(PlotCanvas *canvas);

    PlotCanvas *m_canvas = nullptr;
    std::array<Painter, 2> m_painters;
};
