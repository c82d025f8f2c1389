#pragma once

#include "PlotFace.h"
#include "RunWriter.h"
#include "TraceLines.h"
#include "TraceReducer.h"
#include "TraceRuns.h"

#include <QImage>
#include <QRgb>
#include <vector>

class PlotModel;
class QPainter;
class QPaintDevice;

// Draws the whole plot onto any paint device: the face, then the traces
// clipped to the data area. Every device gets the same reduced traces, one
// column of the data area at a time: a device pixel on a bitmap (so twice the
// columns at a device pixel ratio of 2), half a logical pixel on a printer or
// in a vector picture. A bitmap gets the traces as pixel runs written into the
// image; any other device gets short polylines through QPainter.
class PlotRenderer {
public:
    static QFont LabelFont() { return PlotFace::LabelFont(); }
    PlotLayout Layout(const QRect &rect, const PlotModel &model, const QPaintDevice *device) const
    {
        return m_face.Layout(rect, model, device);
    }
    // Full draws every part anew, as pictures, prints and the clipboard get
    // it. Frame is the screen's: the still part of the face is kept as an
    // image at the device's resolution, drawn again only when it changes, and
    // put down as the frame's first step; the moving part of the face and the
    // traces are drawn over it onto the device. Both give the same picture.
    enum class Paint { Full, Frame };
    void Render(QPainter &painter, const QRect &rect, const PlotModel &model, Paint paint = Paint::Full);
    // How often the still face has been drawn into its image.
    int StillDraws() const { return m_stillDraws; }

    // Columns a vector device gets per logical pixel of the data area.
    static constexpr int VectorColumnsPerPixel = 2;
    // Whether the device is a bitmap (an image, pixmap or window) rather than
    // a printer or a vector picture.
    static bool IsBitmap(const QPaintDevice *device);

private:
    // What the still face depends on: it is drawn again when this changes.
    struct StillKey {
        QRect outer, data, legend;
        double yMin = 0, ySpan = 0, dpr = 0;
        std::vector<QString> titles;
        std::vector<QRgb> colours;
        std::vector<int> widths; // negative: not in the legend
        bool operator==(const StillKey &) const = default;
    };
    StillKey stillKey(const PlotLayout &layout, const PlotModel &model, double dpr) const;
    void putStill(QPainter &painter, const PlotLayout &layout, const PlotModel &model);
    void drawOnBitmap(QPainter &painter, const QRect &data, const PlotModel &model);
    void drawAsVectors(QPainter &painter, const QRect &data, const PlotModel &model);
    std::uint8_t paletteIndex(QRgb colour, QImage &image, QPoint origin);

    PlotFace m_face;
    TraceReducer m_reducer;
    TraceLines m_lines;
    TraceRuns m_runs;
    RunWriter m_writer;
    std::vector<QRgb> m_palette;
    QImage m_scratch; // the traces, where the painter's bitmap cannot be written directly
    QImage m_still;   // the still face, at the device's resolution
    StillKey m_stillKey;
    int m_stillDraws = 0;
};
