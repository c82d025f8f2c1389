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
    // it. Frame is the screen's: the still part of the face (what changes
    // only with the y axis, the size and the channels) is kept as an image at
    // the device's resolution and drawn again only when it changes; each
    // frame takes the moving part's rows from it, draws the vertical grid,
    // the x scale and the traces over them and puts what shown asks for
    // (empty: all of rect) onto the device. A frame of more than
    // KeptFacePixels draws its whole face each time instead. Both give the
    // same picture.
    enum class Paint { Full, Frame };
    void Render(QPainter &painter, const QRect &rect, const PlotModel &model, Paint paint = Paint::Full,
                const QRect &shown = {});
    // The part of rect that changes with the x axis and the data; the rest
    // changes only with the still face.
    QRect MovingPart(const QRect &rect, const PlotModel &model, const QPaintDevice *device) const;
    // How often the still face has changed (and been drawn into its image,
    // where one is kept).
    int StillDraws() const { return m_stillDraws; }
    // The largest frame, in device pixels, whose still face is kept as an
    // image; a larger one draws its face with every frame.
    static constexpr qint64 KeptFacePixels = 1'500'000;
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
        std::vector<QString> units; // empty: hidden
        bool operator==(const StillKey &) const = default;
    };
    StillKey stillKey(const PlotLayout &layout, const PlotModel &model, double dpr) const;
    void drawFrame(QPainter &painter, const PlotLayout &layout, const PlotModel &model, QRect shown);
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
    QImage m_still;   // the still face, at the device's resolution (null: not kept)
    QImage m_frame;   // the last frame: the still face with the moving part drawn over it
    StillKey m_stillKey;
    int m_stillDraws = 0;
};
