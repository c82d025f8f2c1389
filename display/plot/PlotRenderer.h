#pragma once

#include "AxisTicks.h"
#include "LabelCache.h"
#include "PointStore.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

class PlotModel;
class QPainter;
class QPaintDevice;
class QImage;

// Where the parts of the plot's face go inside the rectangle it is drawn in.
struct PlotLayout {
    QRect outer;  // the whole face, bevel included
    QRect data;   // the data area the traces are drawn in
    QRect legend; // the legend rows
    int legendRow = 0;
    AxisTicks xTicks, yTicks;
};

// Draws the plot's face with QPainter onto any paint device: black background
// with a lowered bevel, the green grid, white scales and tick labels, the
// legend, and the traces. A trace costs what the view shows, not what the
// channel holds: only the points in the visible range are read, columns that
// hold several points draw their minimum-to-maximum span from the block index,
// and where points are sparser than pixels each column is a spline value.
class PlotRenderer {
public:
    PlotRenderer();

    static QFont LabelFont();
    PlotLayout Layout(const QRect &rect, const PlotModel &model, const QPaintDevice *device) const;
    // overLast: the painter's bitmap still holds, untouched, the face this
    // renderer drew last. Where the face around the data area has not changed
    // since, only the data area and the x scale below it are drawn again.
    void Render(QPainter &painter, const QRect &rect, const PlotModel &model, bool overLast = false);

private:
    struct Map {
        double xMin, xSpan, yMin, ySpan;
        QRect data;
        double Sx(double x) const;
        double Sy(double y) const;
        double ColumnX(qint64 c) const { return xMin + double(c) * xSpan / data.width(); }
        // The same view bit for bit: what was drawn for one holds for the other.
        bool Same(const Map &o) const;
    };
    void drawTrace(QPainter &painter, const PointStore &points, const Map &map);
    void drawSparse(QPainter &painter, const PointStore &s, const Map &map, qsizetype first,
                    qsizetype last, qsizetype a, qsizetype b);
    void drawDense(QPainter &painter, const PointStore &s, const Map &map, qsizetype first,
                   qsizetype last, qsizetype a, qsizetype b);
    void drawFolded(QPainter &painter, const PointStore &s, const Map &map);
    void drawLegend(QPainter &painter, const PlotLayout &l, const PlotModel &model, const QFontMetrics &fm);
    void writeBackground(QImage &image, QPoint offset, const QRect &data);
    void addSpan(double px, double lo, double hi);
    void strokePoly(QPainter &painter);
    void strokeEdge(QPainter &painter);
    void strokeEdgeRects();
    struct EdgeRect {
        int left, right, top, bottom;
    };
    struct EdgeSpan {
        int column, top, bottom; // rows [top, bottom] of the column
    };
    struct ColumnRows {
        int top, bottom;
    };
    void writeKeptRuns();
    static void writeRect(QRgb *bits, qsizetype stride, const EdgeRect &r, QRgb rgb);
    static void writeEdgeColumn(QRgb *bits, qsizetype stride, int column, int top, int bottom, QRgb rgb);
    QRgb *traceBits(qsizetype &stride) const; // the bitmap's pixel at the painter's origin
    template<bool Gathered, typename Add>
    void walkPoly(Add add);
    void composeRuns();

    struct Run {
        int top, bottom;
        std::uint8_t color; // palette index
    };
    std::uint8_t paletteIndex(QRgb color);
    struct Piece {
        int top, bottom;
        QRgb color;
    };

    QFont m_font;
    mutable LabelCache m_labels; // Layout measures through it too
    struct LegendEntry {
        QString title;
        QRgb color;
        int width;
        bool shown;
        bool operator==(const LegendEntry &) const = default;
    };
    // The face drawn last on a bitmap, by what decides it outside the data
    // area and the x scale; set only where the x scale keeps to its band.
    struct Face {
        const uchar *bits = nullptr;
        QSize imageSize;
        QPoint offset;
        QRect rect, data, legendBox;
        double yMin = 0, ySpan = 0, yStep = 0;
        int yDecimals = 0;
        std::vector<double> yMajors;
        std::vector<LegendEntry> legend;
        QSize dpi;
        bool xInStrip = false;
        bool operator==(const Face &) const = default;
    };
    std::optional<Face> m_lastFace;
    std::vector<int> m_gridColumns, m_gridRows;
    struct TickLabel {
        int at;    // the tick's pixel
        int width; // the text's advance
        QString text;
    };
    std::vector<TickLabel> m_xLabels; // this frame's, one per major tick
    std::vector<QRgb> m_gridPattern;
    QImage m_legendImage; // the legend as last drawn, for the channels' looks below
    QRect m_legendBox;
    QSize m_legendDpi;
    std::vector<LegendEntry> m_legendKey;
    std::vector<QPointF> m_poly;
    std::vector<YRange> m_foldRanges; // the folded history's range at each whole x in view
    // A channel's folded edges as last written, by all that decides them.
    struct EdgeCache {
        bool seen = false;  // the view below was drawn
        bool valid = false; // and what was written for it is kept
        Map view{};
        QRect clip;
        qint64 x0 = 0;
        std::vector<YRange> ranges;
        // What was written: rectangles, and columns not yet joined into
        // rectangles (that is done when the view is painted again).
        std::vector<EdgeRect> rects;
        std::vector<EdgeSpan> spans;
    };
    std::vector<EdgeCache> m_edgeCaches; // in the order the folded histories are drawn in a frame
    std::size_t m_foldedDrawn = 0;
    // A channel's folded history as zoomed-out column spans, by what decides them.
    struct SpanCache {
        quint64 stamp = 0; // the history's FoldStamp; 0: nothing kept
        Map view{};
        std::vector<QPointF> poly;
    };
    std::vector<SpanCache> m_spanCaches; // in the order the zoomed-out histories are drawn in a frame
    std::size_t m_foldedSpans = 0;
    // Where strokeEdge keeps what it writes, if anywhere.
    std::vector<EdgeRect> *m_edgeRects = nullptr;
    std::vector<EdgeSpan> *m_edgeSpans = nullptr;
    std::vector<ColumnRows> m_edgeColumns; // strokeEdge's rows per column, none between calls
    QImage *m_image = nullptr; // the bitmap traces are written into, if any
    QPoint m_offset; // where the painter's origin lies in that bitmap
    QRect m_clip;
    std::uint8_t m_color = 0;
    bool m_runsKept = false; // m_columns holds runs not yet composed
    std::vector<QRgb> m_palette;
    std::vector<Piece> m_final;          // what each column gets written, column by column
    std::vector<qsizetype> m_finalStart; // per column: its first piece in m_final
    std::vector<std::uint8_t> m_disjoint; // per column: its pieces do not overlap
    std::vector<std::vector<Run>> m_columns; // per column of the data area, oldest run first
    int m_columnCount = 0;
    std::vector<std::pair<int, int>> m_covered;
    std::vector<double> m_x, m_y, m_t;
};
