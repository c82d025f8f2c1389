#include "PlotRenderer.h"

#include "CubicSpline.h"
#include "PlotModel.h"

#include <QFontMetrics>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

const QColor Grid(0, 128, 0);
constexpr int Bevel = 2;
constexpr int Margin = 5;
constexpr int MajorTick = 7;
constexpr int MinorTick = 3;
constexpr int LegendLine = 20;
// Pixel coordinates far outside the picture are pulled in so that QPainter's
// fixed-point maths stays exact; lines to them keep their visible slope.
constexpr double FarPixel = 1e6;

double clampPixel(double v) { return std::clamp(v, -FarPixel, FarPixel); }

// A whole number of columns or x positions, kept where a 64-bit integer holds it.
qint64 whole(double v)
{
    return qint64(std::clamp(v, -1e15, 1e15));
}

// whole(std::floor(v)), cheaper where the target has no rounding instruction
// (baseline x86-64).
qint64 floorWhole(double v)
{
    const double c = std::clamp(v, -1e15, 1e15);
    const qint64 i = qint64(c);
    return i - qint64(double(i) > c);
}

// floor(v) for a row, v first pulled in to [low, high]: with low and high one
// row beyond the clip, every clipped run stays as it was and the row fits an
// int.
int clampedRow(double v, double low, double high)
{
    const double c = std::min(std::max(v, low), high);
    const int i = int(c);
    return i - int(double(i) > c);
}

// The columns [c0, c1] a segment from x = a to x = b (a <= b) touches, from
// c0 = floor(a) and c1 = floor(b), kept to one column beyond the clip on
// either side; none where c0 > c1 after. A segment that ends exactly on a
// column's left edge does not enter it.
void segmentColumns(double b, qint64 &c0, qint64 &c1, int clipLeft, int clipRight)
{
    if (c1 > c0 && double(c1) == b)
        --c1;
    c0 = std::max<qint64>(c0, clipLeft - 1);
    c1 = std::min<qint64>(c1, clipRight + 1);
}

// A vertical segment from height ya to yb: the whole of it in every column
// [c0, c1] it touches; steep (any height at all), also in the column after
// each, as a sloped steep segment's rows are.
template<typename Row, typename Put>
void putVertical(qint64 c0, qint64 c1, double ya, double yb, bool steep, Row row, Put put)
{
    const double lo = std::min(ya, yb), hi = std::max(ya, yb);
    for (qint64 c = c0; c <= c1; ++c) {
        if (steep) {
            const auto fLo = row(lo), fHi = row(hi);
            put(c, fLo, fHi);
            put(c + 1, fLo, fHi);
        } else {
            put(c, row(lo), row(hi + 1));
        }
    }
}

// The label measured for the room the x scale's labels need: its digits all
// '0', so that the measure changes with the label's length and not with every
// new value of a scrolling axis (which would lay out a new text each frame).
QString widthPattern(QString label)
{
    for (QChar &c : label)
        if (c.isDigit())
            c = u'0';
    return label;
}

bool directTraces(const PlotModel &m)
{
    if (m.ChannelCount() > 250)
        return false;
    for (int k = 0; k < m.ChannelCount(); ++k)
        if (m.Channel(k).TraceLineWidth() != 2)
            return false;
    return true;
}

// The bitmap under the painter when an area of the face can be written into
// it directly: a 32-bit image, painted without a transformation other than a
// whole-pixel shift (a widget painted into its window's backing store), with
// the area inside the image and inside what the painter may paint. offset
// receives the shift.
QImage *bitmapUnder(QPainter &painter, const QRect &area, QPoint &offset)
{
    QPaintEngine *engine = painter.paintEngine();
    QPaintDevice *dev = engine ? engine->paintDevice() : nullptr;
    if (!dev || dev->devType() != QInternal::Image || !painter.transform().isIdentity())
        return nullptr;
    auto *img = static_cast<QImage *>(dev);
    const auto f = img->format();
    if (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32 && f != QImage::Format_ARGB32_Premultiplied)
        return nullptr;
    if (img->devicePixelRatio() != 1)
        return nullptr;
    const QTransform t = painter.deviceTransform();
    if (t.type() > QTransform::TxTranslate || t.dx() != std::floor(t.dx()) || t.dy() != std::floor(t.dy()))
        return nullptr;
    offset = QPoint(int(t.dx()), int(t.dy()));
    const QRect target = area.translated(offset);
    if (!img->rect().contains(target))
        return nullptr;
    const QRegion system = engine->systemClip();
    if (!system.isEmpty() && !(QRegion(target) - system).isEmpty())
        return nullptr;
    return img;
}

// The bitmap the traces are written into directly, if they can be: all two
// pixels wide, and the data area on a bitmap.
QImage *directImage(QPainter &painter, bool widthTwo, const QRect &data, QPoint &offset)
{
    return widthTwo ? bitmapUnder(painter, data, offset) : nullptr;
}

// Draws a horizontal or vertical one-pixel line from (x1, y1) to (x2, y2),
// ends included. On a bitmap it is a filled rectangle of the same pixels,
// which the raster engine writes as plain spans; elsewhere (a picture file, a
// printer, a scaled painter) it stays a hairline.
class HairLines {
public:
    explicit HairLines(QPainter &painter)
        : m_painter(painter),
          m_fill(painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Raster
                 && painter.deviceTransform().type() <= QTransform::TxTranslate)
    {
    }
    bool OnBitmap() const { return m_fill; }
    void SetColor(const QColor &c)
    {
        m_color = c;
        if (!m_fill)
            m_painter.setPen(QPen(c, 0));
    }
    // Lines inside area are written straight into image, at offset, without
    // a call into the painter for each: the painter's bitmap, where nothing
    // clips them.
    void WriteInto(QImage *image, QPoint offset, const QRect &area)
    {
        m_image = image;
        m_offset = offset;
        m_area = area;
    }
    void Line(int x1, int y1, int x2, int y2)
    {
        if (!m_fill) {
            m_painter.drawLine(x1, y1, x2, y2);
            return;
        }
        const QRect r(QPoint(std::min(x1, x2), std::min(y1, y2)), QPoint(std::max(x1, x2), std::max(y1, y2)));
        if (!m_image || !m_area.contains(r)) {
            m_painter.fillRect(r, m_color);
            return;
        }
        const qsizetype stride = m_image->bytesPerLine() / 4;
        QRgb *row = reinterpret_cast<QRgb *>(m_image->bits()) + (r.top() + m_offset.y()) * stride + r.left() + m_offset.x();
        const QRgb c = m_color.rgb();
        for (int y = r.top(); y <= r.bottom(); ++y, row += stride)
            std::fill(row, row + r.width(), c);
    }
    // The outline of r: its outermost rows and columns.
    void Frame(const QRect &r)
    {
        Line(r.left(), r.top(), r.right(), r.top());
        Line(r.left(), r.bottom(), r.right(), r.bottom());
        Line(r.left(), r.top(), r.left(), r.bottom());
        Line(r.right(), r.top(), r.right(), r.bottom());
    }

private:
    QPainter &m_painter;
    bool m_fill;
    QColor m_color;
    QImage *m_image = nullptr;
    QPoint m_offset;
    QRect m_area;
};

} // namespace

double PlotRenderer::Map::Sx(double x) const
{
    return clampPixel(data.left() + (x - xMin) * data.width() / xSpan);
}

bool PlotRenderer::Map::Same(const Map &o) const
{
    const double a[4] = {xMin, xSpan, yMin, ySpan}, b[4] = {o.xMin, o.xSpan, o.yMin, o.ySpan};
    return std::memcmp(a, b, sizeof a) == 0 && data == o.data;
}

double PlotRenderer::Map::Sy(double y) const
{
    return clampPixel(data.bottom() + 1 - (y - yMin) * data.height() / ySpan);
}

PlotRenderer::PlotRenderer() : m_font(LabelFont()), m_labels(m_font)
{
    m_poly.reserve(8192);
}

QFont PlotRenderer::LabelFont()
{
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSize(8);
    return f;
}

PlotLayout PlotRenderer::Layout(const QRect &rect, const PlotModel &model, const QPaintDevice *device) const
{
    PlotLayout l;
    l.outer = rect;
    LabelCache &labels = m_labels;
    const QFontMetrics &fm = labels.Metrics(device);
    const int lineH = fm.height();
    const QRect content = rect.adjusted(Bevel + Margin, Bevel + Margin, -Bevel - Margin, -Bevel - Margin);

    int titleW = 0;
    for (int k = 0; k < model.ChannelCount(); ++k)
        if (model.Channel(k).VisibleInLegend())
            titleW = std::max(titleW, labels.Advance(model.Channel(k).Title(), device));
    const int legendW = LegendLine + 6 + titleW;

    QRect data = content;
    data.setTop(content.top() + lineH / 2);
    data.setBottom(content.bottom() - (MajorTick + 2 + lineH));
    data.setRight(content.right() - legendW - 10);

    const PlotAxis &y = model.YAxis();
    l.yTicks = AxisTicks::For(y.Min(), y.Span(), std::max(2, data.height() / (lineH * 3)));
    int labelW = 0;
    for (double v : l.yTicks.majors)
        labelW = std::max(labelW, labels.Advance(l.yTicks.Label(v), device));
    data.setLeft(content.left() + labelW + 3 + MajorTick + 1);

    const PlotAxis &x = model.XAxis();
    const QString widest = widthPattern(AxisTicks::For(x.Min(), x.Span(), 10).Label(x.Max()));
    const int xLabelW = std::max(labels.Advance(widest, device), labels.Advance(QStringLiteral("-0000"), device));
    l.xTicks = AxisTicks::For(x.Min(), x.Span(), std::max(2, data.width() / (xLabelW + 30)));

    if (data.width() < 2)
        data.setWidth(2);
    if (data.height() < 2)
        data.setHeight(2);
    l.data = data;
    l.legendRow = lineH + 2;
    l.legend = QRect(data.right() + 10, data.top(), legendW, l.legendRow * model.ChannelCount());
    return l;
}

void PlotRenderer::Render(QPainter &painter, const QRect &rect, const PlotModel &model, bool overLast)
{
    const PlotLayout l = Layout(rect, model, painter.device());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);

    const QRect &d = l.data;
    const PlotAxis &xa = model.XAxis();
    const PlotAxis &ya = model.YAxis();
    const Map map{xa.Min(), xa.Span(), ya.Min(), ya.Span(), d};
    const QFontMetrics &fm = m_labels.Metrics(painter.device());
    HairLines lines(painter);
    const int xLine = d.bottom() + 1;
    const int yLine = d.left() - 1;
    const QSize dpi(painter.device()->logicalDpiX(), painter.device()->logicalDpiY());

    // The x scale's labels, where they stand and how wide they are.
    m_xLabels.clear();
    for (double v : l.xTicks.majors) {
        QString text = l.xTicks.Label(v);
        const int w = m_labels.Advance(text, painter.device());
        m_xLabels.push_back({int(std::lround(map.Sx(v))), w, std::move(text)});
    }

    // What decides the face around the data area: the layout, the y scale,
    // the legend and the bitmap it lies in.
    Face face;
    const QRect legendBox(QPoint(l.legend.left() - 2, l.legend.top() - 3),
                          QPoint(rect.right() - Bevel, l.legend.bottom() + 3));
    for (int k = 0; k < model.ChannelCount(); ++k) {
        const PlotChannel &c = model.Channel(k);
        face.legend.push_back({c.Title(), c.Color().rgb(), c.TraceLineWidth(), c.VisibleInLegend()});
    }
    const bool legendPicture = lines.OnBitmap() && rect.adjusted(Bevel, Bevel, -Bevel, -Bevel).contains(legendBox)
        && legendBox.bottom() <= d.bottom() + MajorTick + 1;
    // The x scale's band below the data area, inside the bevel.
    const QRect strip(QPoint(rect.left() + Bevel, xLine), QPoint(rect.right() - Bevel, rect.bottom() - Bevel));
    QPoint faceOffset;
    QImage *faceImage = bitmapUnder(painter, rect, faceOffset);
    if (faceImage)
        lines.WriteInto(faceImage, faceOffset, rect);
    if (faceImage && faceImage->format() == QImage::Format_RGB32 && legendPicture) {
        face.bits = faceImage->constBits();
        face.imageSize = faceImage->size();
        face.offset = faceOffset;
        face.rect = rect;
        face.data = d;
        face.legendBox = legendBox;
        face.yMin = ya.Min();
        face.ySpan = ya.Span();
        face.yStep = l.yTicks.step;
        face.yDecimals = l.yTicks.decimals;
        face.yMajors = l.yTicks.majors;
        face.dpi = dpi;
        // The x labels stay inside the band, so that the band holds all the
        // x scale draws.
        face.xInStrip = true;
        for (const TickLabel &t : m_xLabels) {
            const QRect box(t.at - t.width / 2 - 2, xLine + MajorTick + 1 - 1, t.width + 4, fm.height() + 2);
            face.xInStrip = face.xInStrip && strip.contains(box);
        }
    }
    // Over the face drawn last, unchanged around the data area, only the data
    // area and the x scale's band are drawn again: the rest of the bitmap
    // already holds the same pixels.
    const bool partial = overLast && face.xInStrip && m_lastFace && *m_lastFace == face;
    if (face.xInStrip)
        m_lastFace = face;
    else
        m_lastFace.reset();

    QPoint dataOffset;
    QImage *dataImage = rect.contains(d) ? bitmapUnder(painter, d, dataOffset) : nullptr;
    if (partial) {
        painter.fillRect(strip, Qt::black);
    } else {
        if (dataImage) {
            // The data area gets its black with the grid below.
            painter.fillRect(QRect(rect.left(), rect.top(), rect.width(), d.top() - rect.top()), Qt::black);
            painter.fillRect(QRect(rect.left(), d.top(), d.left() - rect.left(), d.height()), Qt::black);
            painter.fillRect(QRect(d.right() + 1, d.top(), rect.right() - d.right(), d.height()), Qt::black);
            painter.fillRect(QRect(rect.left(), d.bottom() + 1, rect.width(), rect.bottom() - d.bottom()), Qt::black);
        } else {
            painter.fillRect(rect, Qt::black);
        }
        // Lowered bevel: shadow along the top and left, light along the bottom and right.
        auto ring = [&painter](const QRect &r, QColor shadow, QColor light) {
            painter.fillRect(QRect(r.left(), r.top(), r.width(), 1), shadow);
            painter.fillRect(QRect(r.left(), r.top(), 1, r.height()), shadow);
            painter.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), light);
            painter.fillRect(QRect(r.right(), r.top() + 1, 1, r.height() - 1), light);
        };
        ring(rect, QColor(128, 128, 128), Qt::white);
        ring(rect.adjusted(1, 1, -1, -1), QColor(64, 64, 64), QColor(192, 192, 192));
    }

    // Grid at the major ticks and along the four edges.
    std::vector<int> &gridColumns = m_gridColumns, &gridRows = m_gridRows;
    gridColumns.clear();
    gridRows.clear();
    for (double v : l.xTicks.majors) {
        const int px = int(std::lround(map.Sx(v)));
        if (px > d.left() && px < d.right())
            gridColumns.push_back(px);
    }
    for (double v : l.yTicks.majors) {
        const int py = int(std::lround(map.Sy(v)));
        if (py > d.top() && py < d.bottom())
            gridRows.push_back(py);
    }
    if (dataImage) {
        writeBackground(*dataImage, dataOffset, d);
    } else {
        lines.SetColor(Grid);
        for (int px : gridColumns)
            lines.Line(px, d.top(), px, d.bottom());
        for (int py : gridRows)
            lines.Line(d.left(), py, d.right(), py);
        lines.Frame(d);
    }

    // Traces, clipped to the data area, in channel order.
    painter.save();
    painter.setClipRect(d);
    m_image = directImage(painter, directTraces(model), d, m_offset);
    m_clip = d;
    m_foldedDrawn = 0;
    m_foldedSpans = 0;
    if (m_image) {
        m_palette.assign(1, 0); // index 0: nothing drawn
        m_columnCount = d.width();
        if (m_columns.size() < std::size_t(m_columnCount))
            m_columns.resize(std::size_t(m_columnCount));
    }
    for (int k = 0; k < model.ChannelCount(); ++k) {
        const PlotChannel &c = model.Channel(k);
        if (c.Count() < 2)
            continue;
        m_color = paletteIndex(c.Color().rgb());
        QPen pen(c.Color(), c.TraceLineWidth());
        pen.setJoinStyle(Qt::RoundJoin);
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        drawTrace(painter, c.Points(), map);
    }
    if (m_image)
        composeRuns();
    m_image = nullptr;
    painter.restore();

    // Scales: a white line along the data area with major and minor ticks.
    painter.setFont(m_font);
    painter.setPen(QPen(Qt::white, 0)); // the labels' colour
    lines.SetColor(Qt::white);
    lines.Line(d.left(), xLine, d.right(), xLine);
    lines.Line(yLine, d.top(), yLine, d.bottom());
    auto ticks = [&](const AxisTicks &t, double min, double max, auto &&draw) {
        if (t.majors.empty())
            return;
        for (double v : t.majors) {
            draw(v, MajorTick, true);
            if (v - t.step / 2 >= min)
                draw(v - t.step / 2, MinorTick, false);
        }
        if (t.majors.back() + t.step / 2 <= max)
            draw(t.majors.back() + t.step / 2, MinorTick, false);
    };
    std::size_t xLabel = 0; // the majors come in order
    ticks(l.xTicks, xa.Min(), xa.Max(), [&](double v, int len, bool label) {
        const int px = int(std::lround(map.Sx(v)));
        lines.Line(px, xLine, px, xLine + len);
        if (label) {
            const TickLabel &t = m_xLabels[xLabel++];
            m_labels.Draw(painter, t.at - t.width / 2, xLine + MajorTick + 1 + fm.ascent(), t.text);
        }
    });
    ticks(l.yTicks, ya.Min(), ya.Max(), [&](double v, int len, bool label) {
        const int py = int(std::lround(map.Sy(v)));
        lines.Line(yLine - len, py, yLine, py);
        if (label) {
            const QString s = l.yTicks.Label(v);
            const int w = m_labels.Advance(s, painter.device());
            const int x = yLine - MajorTick - 3 - w, top = py - fm.height() / 2;
            if (!partial) {
                m_labels.Draw(painter, x, top + fm.ascent(), s);
            } else if (QRect(x - 2, top - 2, w + 4, fm.height() + 4).intersects(strip)) {
                // Only its part in the band is new; the rest is still there.
                painter.setClipRect(strip);
                m_labels.Draw(painter, x, top + fm.ascent(), s);
                painter.setClipping(false);
            }
        }
    });

    // Legend: on a bitmap it is kept as a picture of its own and put in
    // place, as it only changes with the channels' looks and the size.
    if (legendPicture) {
        if (m_legendImage.isNull() || legendBox != m_legendBox || face.legend != m_legendKey || dpi != m_legendDpi) {
            m_legendImage = QImage(legendBox.size(), QImage::Format_RGB32);
            m_legendImage.setDotsPerMeterX(dpi.width() * 10000 / 254);
            m_legendImage.setDotsPerMeterY(dpi.height() * 10000 / 254);
            m_legendImage.fill(Qt::black);
            QPainter lp(&m_legendImage);
            lp.setFont(m_font);
            lp.translate(-legendBox.topLeft());
            drawLegend(lp, l, model, fm);
            m_legendBox = legendBox;
            m_legendKey = face.legend;
            m_legendDpi = dpi;
        }
        if (!partial) {
            painter.drawImage(legendBox.topLeft(), m_legendImage);
        } else if (legendBox.intersects(strip)) {
            painter.setClipRect(strip);
            painter.drawImage(legendBox.topLeft(), m_legendImage);
            painter.setClipping(false);
        }
    } else {
        drawLegend(painter, l, model, fm);
    }
    painter.restore();
}

void PlotRenderer::writeBackground(QImage &image, QPoint offset, const QRect &d)
{
    // The data area's black and its green grid, written row by row: a row
    // with a horizontal grid line (or an edge) is green throughout, every
    // other row is the same pattern of black with the vertical lines.
    const QRgb black = QColor(Qt::black).rgb(), green = Grid.rgb();
    const int w = d.width();
    m_gridPattern.assign(std::size_t(w), black);
    m_gridPattern.front() = m_gridPattern.back() = green;
    for (int px : m_gridColumns)
        m_gridPattern[std::size_t(px - d.left())] = green;
    std::sort(m_gridRows.begin(), m_gridRows.end());
    auto nextGrid = m_gridRows.begin();
    const qsizetype stride = image.bytesPerLine() / 4;
    QRgb *row = reinterpret_cast<QRgb *>(image.bits()) + (d.top() + offset.y()) * stride + d.left() + offset.x();
    for (int y = d.top(); y <= d.bottom(); ++y, row += stride) {
        while (nextGrid != m_gridRows.end() && *nextGrid < y)
            ++nextGrid;
        if (y == d.top() || y == d.bottom() || (nextGrid != m_gridRows.end() && *nextGrid == y))
            std::fill(row, row + w, green);
        else
            std::copy(m_gridPattern.begin(), m_gridPattern.end(), row);
    }
}

void PlotRenderer::drawLegend(QPainter &painter, const PlotLayout &l, const PlotModel &model, const QFontMetrics &fm)
{
    // A short line in the channel's colour and its title.
    int row = 0;
    for (int k = 0; k < model.ChannelCount(); ++k) {
        const PlotChannel &c = model.Channel(k);
        if (!c.VisibleInLegend())
            continue;
        const int top = l.legend.top() + row++ * l.legendRow;
        const int mid = top + l.legendRow / 2;
        painter.setPen(QPen(c.Color(), c.TraceLineWidth()));
        painter.drawLine(l.legend.left(), mid, l.legend.left() + LegendLine, mid);
        painter.setPen(Qt::white);
        m_labels.Draw(painter, l.legend.left() + LegendLine + 6, mid - fm.height() / 2 + fm.ascent(), c.Title());
    }
}

// The runs of the segments of m_poly, in order, to add(c, top, bottom) for
// rows [top, bottom] of column c, clipped. Gathered: to add(from, to, top,
// bottom) for columns [from, to], and where a segment's columns all get the
// same rows they come as one.
template<bool Gathered, typename Add>
void PlotRenderer::walkPoly(Add add)
{
    // The clip's edges are kept in locals: the runs written below could
    // otherwise alias them and force a reload per run.
    const int clipLeft = m_clip.left(), clipRight = m_clip.right();
    const qint64 clipTop = m_clip.top(), clipBottom = m_clip.bottom();
    const double leftEdge = clipLeft - 1, rightEdge = clipRight + 1;
    // Rows [floor(lo), floor(hi)] of column c, clipped; lo and hi are the
    // floors already taken.
    auto put = [&](qint64 c, qint64 fLo, qint64 fHi) {
        if (c < clipLeft || c > clipRight)
            return;
        const qint64 top = std::max(clipTop, fLo), bottom = std::min(clipBottom, fHi);
        if (top > bottom)
            return;
        if constexpr (Gathered)
            add(int(c), int(c), int(top), int(bottom));
        else
            add(c, int(top), int(bottom));
    };
    const double rowLow = double(clipTop - 1), rowHigh = double(clipBottom + 1);
    auto row = [rowLow, rowHigh](double v) { return qint64(clampedRow(v, rowLow, rowHigh)); };
    const QPointF *poly = m_poly.data();
    const std::size_t n = m_poly.size();
    for (std::size_t i = 1; i < n; ++i) {
        QPointF a = poly[i - 1], b = poly[i];
        if constexpr (!Gathered) {
            // A sparse trace has a point in every column, so nearly all its
            // segments run left to right inside one column, well inside the
            // clip: their rows are found here, as below, without the column
            // walk and the clip's column checks.
            const double ax = a.x(), bx = b.x();
            const qint64 c = floorWhole(ax);
            if (ax < bx && bx <= double(c + 1) && c >= clipLeft && c < clipRight && std::isfinite(a.y())
                && std::isfinite(b.y())) {
                // The segment starts and ends inside the column: its
                // heights at the column's edges are its ends' heights, the
                // far one found as below.
                const double dy = b.y() - a.y(), dx = bx - ax, slope = dy / dx;
                const double ya = a.y(), yb = a.y() + dx * slope;
                auto inside = [&](qint64 col, qint64 fLo, qint64 fHi) {
                    const qint64 top = std::max(clipTop, fLo), bottom = std::min(clipBottom, fHi);
                    if (top <= bottom)
                        add(col, int(top), int(bottom));
                };
                if (std::abs(dy) > dx) {
                    const qint64 fa = row(ya), fb = row(yb);
                    const qint64 fLo = std::min(fa, fb), fHi = std::max(fa, fb);
                    inside(c, fLo, fHi);
                    inside(c + 1, fLo, fHi);
                } else {
                    inside(c, row(std::min(ya, yb)), row(std::max(ya, yb) + 1));
                }
                continue;
            }
        }
        if (a.x() > b.x())
            std::swap(a, b);
        if (b.x() < leftEdge || a.x() > rightEdge || !std::isfinite(a.y()) || !std::isfinite(b.y()))
            continue;
        const double dx = b.x() - a.x(), dy = b.y() - a.y();
        const bool steep = std::abs(dy) > dx;
        qint64 c0 = floorWhole(a.x()), c1 = floorWhole(b.x());
        segmentColumns(b.x(), c0, c1, clipLeft, clipRight);
        if (c0 > c1)
            continue;
        if (!(dx > 0)) {
            putVertical(c0, c1, a.y(), b.y(), steep, row, put);
            continue;
        }
        const double slope = dy / dx;
        // The part of the segment inside column c runs from its height at
        // the column's left edge (or the segment's start) to its height at
        // the right edge (or its end); inside the segment a column's right
        // edge is the next one's left edge, so each height is found once.
        double ya = a.y() + (std::max(a.x(), double(c0)) - a.x()) * slope;
        if (steep) {
            qint64 fa = row(ya);
            for (qint64 c = c0; c <= c1; ++c) {
                const double yb = a.y() + (std::min(b.x(), double(c + 1)) - a.x()) * slope;
                const qint64 fb = row(yb);
                const qint64 fLo = std::min(fa, fb), fHi = std::max(fa, fb);
                put(c, fLo, fHi);
                put(c + 1, fLo, fHi);
                fa = fb;
            }
        } else {
            if constexpr (Gathered) {
                // The heights along the segment only rise or only fall (each
                // step of the sum below is monotonic), so where the rows at
                // its two ends agree, every column between has them too.
                const double yEnd = a.y() + (std::min(b.x(), double(c1 + 1)) - a.x()) * slope;
                const double lo = std::min(ya, yEnd), hi = std::max(ya, yEnd);
                const qint64 fLo = row(lo), fHi = row(hi + 1);
                if (row(hi) == fLo && row(lo + 1) == fHi) {
                    const qint64 from = std::max<qint64>(c0, clipLeft), to = std::min<qint64>(c1, clipRight);
                    const qint64 top = std::max(clipTop, fLo), bottom = std::min(clipBottom, fHi);
                    if (from <= to && top <= bottom)
                        add(int(from), int(to), int(top), int(bottom));
                    continue;
                }
            }
            for (qint64 c = c0; c <= c1; ++c) {
                const double yb = a.y() + (std::min(b.x(), double(c + 1)) - a.x()) * slope;
                put(c, row(std::min(ya, yb)), row(std::max(ya, yb) + 1));
                ya = yb;
            }
        }
    }
}

void PlotRenderer::strokePoly(QPainter &painter)
{
    if (m_poly.size() < 2)
        return;
    // A value that is not a number (a spline through infinite values) leaves
    // a gap instead of a line to nowhere.
    if (!m_image) {
        std::size_t from = 0;
        for (std::size_t i = 0; i <= m_poly.size(); ++i) {
            if (i < m_poly.size() && std::isfinite(m_poly[i].y()))
                continue;
            if (i - from >= 2)
                painter.drawPolyline(m_poly.data() + from, int(i - from));
            from = i + 1;
        }
        return;
    }
    // On a bitmap the trace is written as vertical runs of pixels, one run per
    // column a segment crosses, two pixels thick across the segment's main
    // direction: the pixels of a two-pixel pen without outlining and filling
    // a polygon per segment.
    std::vector<Run> *columns = m_columns.data();
    const std::uint8_t color = m_color;
    const int clipLeft = m_clip.left();
    auto add = [columns, color, clipLeft](qint64 c, int top, int bottom) {
        // A run that touches the newest one of its column in the same colour
        // extends it, so a trace leaves about one run per column however many
        // segments cross it.
        std::vector<Run> &runs = columns[c - clipLeft];
        if (!runs.empty()) {
            Run &r = runs.back();
            if (r.color == color && top <= r.bottom + 1 && bottom >= r.top - 1) {
                r.top = std::min(r.top, top);
                r.bottom = std::max(r.bottom, bottom);
                return;
            }
        }
        runs.push_back(Run{top, bottom, color});
    };
    m_runsKept = true;
    walkPoly<false>(add);
}

void PlotRenderer::writeKeptRuns()
{
    // Written oldest first, each over the last: the same pixels as
    // composeRuns gives, and cheaper for the few short runs a sparse trace
    // leaves in a column.
    if (!m_runsKept)
        return;
    m_runsKept = false;
    qsizetype stride = 0;
    QRgb *const first = traceBits(stride) + m_clip.left();
    const QRgb *pal = m_palette.data();
    for (int col = 0; col < m_columnCount; ++col) {
        std::vector<Run> &runs = m_columns[std::size_t(col)];
        for (const Run &r : runs) {
            const QRgb c = pal[r.color];
            for (QRgb *q = first + col + qsizetype(r.top) * stride, *end = first + col + qsizetype(r.bottom) * stride;
                 q <= end; q += stride)
                *q = c;
        }
        runs.clear();
    }
}

inline void PlotRenderer::writeRect(QRgb *bits, qsizetype stride, const EdgeRect &r, QRgb rgb)
{
    QRgb *p = bits + qsizetype(r.top) * stride + r.left;
    const int n = r.right - r.left + 1;
    if (n == 1) {
        for (int y = r.top; y <= r.bottom; ++y, p += stride)
            *p = rgb;
        return;
    }
    for (int y = r.top; y <= r.bottom; ++y, p += stride)
        for (int i = 0; i < n; ++i)
            p[i] = rgb;
}

QRgb *PlotRenderer::traceBits(qsizetype &stride) const
{
    // The bitmap is not shared while it is painted on, so bits() does not
    // copy it; it is asked for once per trace, not per run.
    stride = m_image->bytesPerLine() / 4;
    return reinterpret_cast<QRgb *>(m_image->bits()) + m_offset.y() * stride + m_offset.x();
}

inline void PlotRenderer::writeEdgeColumn(QRgb *bits, qsizetype stride, int column, int top, int bottom, QRgb rgb)
{
    // Most of an edge's columns are two to four rows tall: those rows are
    // written without a branch, rows beyond them in a loop.
    QRgb *const p = bits + qsizetype(top) * stride + column;
    const int h = bottom - top;
    *p = rgb;
    *(h >= 1 ? p + stride : p) = rgb;
    *(h >= 2 ? p + 2 * stride : p) = rgb;
    *(h >= 3 ? p + 3 * stride : p) = rgb;
    for (int y = 4; y <= h; ++y)
        p[y * stride] = rgb;
}

void PlotRenderer::strokeEdgeRects()
{
    // An edge's runs are short and often flat over many columns: they are
    // written at once, neighbouring columns with the same rows as one
    // rectangle written along its rows. A run inside the rectangle gathered
    // so far adds nothing.
    qsizetype stride = 0;
    QRgb *const bits = traceBits(stride);
    const QRgb rgb = m_palette[m_color];
    int left = 0, right = -1, top = 0, bottom = 0; // the rectangle: columns [left, right], rows [top, bottom]
    auto write = [&] {
        const EdgeRect r{left, right, top, bottom};
        writeRect(bits, stride, r, rgb);
        if (m_edgeRects)
            m_edgeRects->push_back(r);
    };
    auto add = [&](int from, int to, int t, int b) {
        if (from <= right + 1 && to >= left - 1) {
            if (t == top && b == bottom) {
                left = std::min(left, from);
                right = std::max(right, to);
                return;
            }
            if (from >= left && to <= right && t >= top && b <= bottom)
                return;
        }
        if (right >= left)
            write();
        left = from;
        right = to;
        top = t;
        bottom = b;
    };
    walkPoly<true>(add);
    if (right >= left)
        write();
}

void PlotRenderer::strokeEdge(QPainter &painter)
{
    if (!m_image) {
        strokePoly(painter);
        return;
    }
    if (m_poly.size() < 2)
        return;
    // The pixels walkPoly finds for the same line, written at once over what
    // the bitmap holds (so the runs kept so far go first).
    writeKeptRuns();
    constexpr int MaxWalk = 8; // the most columns a segment is walked over without a branch
    const double width = std::abs(m_poly[1].x() - m_poly[0].x());
    if (!(width + 2 <= MaxWalk)) {
        strokeEdgeRects();
        return;
    }
    // Segments this short (the edges of a view with many whole x across
    // it) are each walked over the same number of columns, without a branch
    // that depends on their heights: the rows each column gets are
    // gathered per column, then written column by column.
    qsizetype stride = 0;
    QRgb *const bits = traceBits(stride);
    const QRgb rgb = m_palette[m_color];
    const int clipLeft = m_clip.left(), clipRight = m_clip.right();
    const int clipTop = m_clip.top(), clipBottom = m_clip.bottom();
    const double leftEdge = clipLeft - 1, rightEdge = clipRight + 1;
    auto row = [low = double(clipTop - 1), high = double(clipBottom + 1)](double v) {
        return clampedRow(v, low, high);
    };
    constexpr int Far = 1 << 29;
    // Columns clipLeft - 1 .. clipRight + 2 + MaxWalk, each with the rows
    // gathered so far (top > bottom: none).
    const qint64 base = clipLeft - 1;
    const std::size_t need = std::size_t(clipRight - clipLeft + 4 + MaxWalk);
    if (m_edgeColumns.size() < need)
        m_edgeColumns.resize(need, ColumnRows{Far, -Far});
    ColumnRows *const col = m_edgeColumns.data();
    std::vector<EdgeSpan> *const record = m_edgeSpans;
    auto write = [&](qint64 c, int top, int bottom) {
        top = std::max(top, clipTop);
        bottom = std::min(bottom, clipBottom);
        if (c < clipLeft || c > clipRight || top > bottom)
            return;
        writeEdgeColumn(bits, stride, int(c), top, bottom, rgb);
        if (record)
            record->push_back(EdgeSpan{int(c), top, bottom});
    };
    // Rows [t, b] into column c. The rows a line leaves in a column join
    // up; where they would not, what the column holds is written first.
    auto put = [&](qint64 c, int t, int b) {
        ColumnRows &r = col[c - base];
        if (((t > r.bottom + 1) | (b < r.top - 1)) & (t <= b) & (r.top <= r.bottom)) {
            write(c, r.top, r.bottom);
            r = ColumnRows{Far, -Far};
        }
        r.top = std::min(r.top, t);
        r.bottom = std::max(r.bottom, b);
    };
    const QPointF *poly = m_poly.data();
    const std::size_t n = m_poly.size();
    // The columns walked over without a branch: as many as the first
    // segment's width needs.
    const int walk = int(std::max(width + 2, 1.0));
    qint64 used0 = std::numeric_limits<qint64>::max(), used1 = std::numeric_limits<qint64>::min();
    // A segment starts where the last one ended: its column is known.
    double lastX = std::numeric_limits<double>::quiet_NaN();
    qint64 lastColumn = 0;
    for (std::size_t i = 1; i < n; ++i) {
        QPointF a = poly[i - 1], b = poly[i];
        if (a.x() > b.x())
            std::swap(a, b);
        if (b.x() < leftEdge || a.x() > rightEdge || !std::isfinite(a.y()) || !std::isfinite(b.y()))
            continue;
        const double ax = a.x(), ay = a.y(), bx = b.x();
        const double dx = bx - ax, dy = b.y() - ay;
        const bool steep = std::abs(dy) > dx;
        qint64 c0 = ax == lastX ? lastColumn : floorWhole(ax), c1 = floorWhole(bx);
        lastX = bx;
        lastColumn = c1;
        segmentColumns(bx, c0, c1, clipLeft, clipRight);
        if (c0 > c1)
            continue;
        used0 = std::min(used0, c0);
        used1 = std::max(used1, c1 + 1);
        if (!(dx > 0)) {
            putVertical(c0, c1, a.y(), b.y(), steep, row, put);
            continue;
        }
        // The part of the segment inside column c runs from its height at
        // the column's left edge (or the segment's start) to its height at
        // the right edge (or its end), as walkPoly finds them. Column c gets
        // rows [floor(lo), floor(hi + 1)] of the two, or, steep, rows between
        // their floors in c and in c + 1. A short segment is walked over
        // `walk` columns, those past its end adding nothing.
        const double slope = dy / dx;
        double yl = ay + (std::max(ax, double(c0)) - ax) * slope;
        const qint64 last = c1 - c0;
        const int count = last < walk ? walk : int(last + 1);
        if (!steep) {
            for (int k = 0; k < count; ++k) {
                const qint64 c = c0 + k;
                const double yr = ay + (std::min(bx, double(c + 1)) - ax) * slope;
                const int t = row(std::min(yl, yr)), bt = row(std::max(yl, yr) + 1);
                const bool in = k <= last;
                put(c, in ? t : Far, in ? bt : -Far);
                yl = yr;
            }
            continue;
        }
        int fa = row(yl);
        for (int k = 0; k < count; ++k) {
            const qint64 c = c0 + k;
            const double yr = ay + (std::min(bx, double(c + 1)) - ax) * slope;
            const int fb = row(yr);
            const bool in = k <= last;
            const int t = in ? std::min(fa, fb) : Far, bt = in ? std::max(fa, fb) : -Far;
            put(c, t, bt);
            put(c + 1, t, bt);
            fa = fb;
        }
    }
    if (used0 > used1)
        return;
    for (qint64 c = used0; c <= used1; ++c) {
        ColumnRows &r = col[c - base];
        write(c, r.top, r.bottom);
        r = ColumnRows{Far, -Far};
    }
}

std::uint8_t PlotRenderer::paletteIndex(QRgb color)
{
    for (std::size_t i = 1; i < m_palette.size(); ++i)
        if (m_palette[i] == color)
            return std::uint8_t(i);
    m_palette.push_back(color);
    return std::uint8_t(m_palette.size() - 1);
}

void PlotRenderer::composeRuns()
{
    // Each pixel is written once, in the colour of the last trace drawn over
    // it: the runs of a column are taken newest first, and only the parts
    // that no newer run covers are kept.
    if (!m_runsKept)
        return;
    m_runsKept = false;
    const int w = m_columnCount;
    const QRgb *pal = m_palette.data();
    std::vector<std::pair<int, int>> &covered = m_covered;
    m_final.clear();
    m_finalStart.assign(std::size_t(w) + 1, 0);
    m_disjoint.assign(std::size_t(w), 0);
    for (int col = 0; col < w; ++col) {
        m_finalStart[std::size_t(col)] = qsizetype(m_final.size());
        std::vector<Run> &runs = m_columns[std::size_t(col)];
        if (runs.empty())
            continue;
        // Short runs (thin traces) are cheaper to write over each other,
        // oldest first, than to cut around one another.
        int total = 0;
        for (const Run &r : runs)
            total += r.bottom - r.top + 1;
        if (total <= 2 * m_clip.height() / 3 || runs.size() == 1) {
            for (const Run &r : runs)
                m_final.push_back({r.top, r.bottom, pal[r.color]});
            runs.clear();
            continue;
        }
        m_disjoint[std::size_t(col)] = 1;
        covered.clear();
        for (auto ri = runs.rbegin(); ri != runs.rend(); ++ri) {
            const Run &r = *ri;
            const QRgb color = pal[r.color];
            auto keep = [&](int from, int to) {
                if (from <= to)
                    m_final.push_back({from, to, color});
            };
            // covered is sorted and disjoint: keep the gaps it leaves in
            // [top, bottom], and merge [top, bottom] into it.
            auto it = covered.begin();
            while (it != covered.end() && it->second < r.top - 1)
                ++it;
            int y = r.top, t = r.top, b = r.bottom;
            auto last = it;
            for (; last != covered.end() && last->first <= r.bottom + 1; ++last) {
                keep(y, last->first - 1);
                y = std::max(y, last->second + 1);
                t = std::min(t, last->first);
                b = std::max(b, last->second);
            }
            keep(y, r.bottom);
            it = covered.erase(it, last);
            covered.insert(it, {t, b});
        }
        runs.clear();
    }
    m_finalStart[std::size_t(w)] = qsizetype(m_final.size());

    // Write the pieces. Where sixteen neighbouring columns share a tall
    // piece of one colour (a dense trace's span), the rows they all cover
    // are written along the rows, one cache line each, and only the ends
    // column by column.
    QImage &img = *m_image;
    const qsizetype stride = img.bytesPerLine() / 4;
    QRgb *bits = reinterpret_cast<QRgb *>(img.bits()) + m_offset.y() * stride + m_offset.x() + m_clip.left();
    auto fill = [&](int col, int from, int to, QRgb color) { // rows [from, to]
        for (QRgb *p = bits + col + from * stride, *end = bits + col + to * stride; p <= end; p += stride)
            *p = color;
    };
    constexpr int Group = 16;
    for (int g = 0; g < w; g += Group) {
        const int gEnd = std::min(w, g + Group);
        qsizetype big[Group];
        int coreTop = std::numeric_limits<int>::min(), coreBottom = std::numeric_limits<int>::max();
        QRgb coreColor = 0;
        bool grouped = gEnd - g == Group;
        for (int col = g; grouped && col < gEnd; ++col) {
            const qsizetype a = m_finalStart[std::size_t(col)], b = m_finalStart[std::size_t(col) + 1];
            if (!m_disjoint[std::size_t(col)] || a == b) {
                grouped = false;
                break;
            }
            qsizetype best = a;
            for (qsizetype i = a + 1; i < b; ++i)
                if (m_final[std::size_t(i)].bottom - m_final[std::size_t(i)].top
                    > m_final[std::size_t(best)].bottom - m_final[std::size_t(best)].top)
                    best = i;
            const Piece &p = m_final[std::size_t(best)];
            if (col == g)
                coreColor = p.color;
            grouped = p.color == coreColor;
            coreTop = std::max(coreTop, p.top);
            coreBottom = std::min(coreBottom, p.bottom);
            big[col - g] = best;
        }
        grouped = grouped && coreBottom - coreTop >= 8;
        if (grouped)
            for (int y = coreTop; y <= coreBottom; ++y)
                std::fill_n(bits + y * stride + g, Group, coreColor);
        for (int col = g; col < gEnd; ++col) {
            for (qsizetype i = m_finalStart[std::size_t(col)]; i < m_finalStart[std::size_t(col) + 1]; ++i) {
                const Piece &p = m_final[std::size_t(i)];
                if (grouped && i == big[col - g]) {
                    fill(col, p.top, coreTop - 1, p.color);
                    fill(col, coreBottom + 1, p.bottom, p.color);
                } else {
                    fill(col, p.top, p.bottom, p.color);
                }
            }
        }
    }
}

void PlotRenderer::drawTrace(QPainter &painter, const PointStore &s, const Map &map)
{
    if (s.HasFolded())
        drawFolded(painter, s, map);
    const double xMax = map.xMin + map.xSpan;
    for (const PointPiece &piece : s.Pieces()) {
        if (piece.last <= piece.first)
            continue;
        if (s.X(piece.last) < map.xMin || s.X(piece.first) > xMax)
            continue;
        // The visible points plus the one on either side, so lines reach the edges.
        const qsizetype a = std::max(piece.first, s.LowerBound(piece.first, piece.last, map.xMin) - 1);
        const qsizetype b = std::min(piece.last, s.LowerBound(piece.first, piece.last, xMax));
        if (b <= a)
            continue;
        const double columns = std::min<double>(map.Sx(s.X(b)), map.data.right() + 1)
            - std::max<double>(map.Sx(s.X(a)), map.data.left());
        if (double(b - a) <= columns)
            drawSparse(painter, s, map, piece.first, piece.last, a, b);
        else
            drawDense(painter, s, map, piece.first, piece.last, a, b);
    }
}

void PlotRenderer::drawSparse(QPainter &painter, const PointStore &s, const Map &map, qsizetype first,
                              qsizetype last, qsizetype a, qsizetype b)
{
    // One point of margin on each side gives the end tangents of the window.
    const qsizetype lo = std::max(first, a - 1), hi = std::min(last, b + 1);
    m_x.clear();
    m_y.clear();
    for (qsizetype i = lo; i <= hi; ++i) {
        const PlotPoint p = s.Point(i);
        m_x.push_back(p.x);
        m_y.push_back(p.y);
    }
    const CubicSpline spline(m_x.data(), m_y.data(), qsizetype(m_x.size()));
    m_t.clear();
    for (qsizetype i = 0; i < qsizetype(m_x.size()); ++i)
        m_t.push_back(spline.Tangent(i));
    const double left = map.data.left() - 1, right = map.data.right() + 2;
    const double perPixel = map.xSpan / map.data.width();
    const double ky = -map.data.height() / map.ySpan, y0px = map.data.bottom() + 1 - map.yMin * ky;

    m_poly.clear();
    for (qsizetype seg = a - lo; seg < b - lo; ++seg) {
        const std::size_t i = std::size_t(seg);
        const double p0 = map.Sx(m_x[i]), p1 = map.Sx(m_x[i + 1]);
        if (p1 < left || p0 > right)
            continue;
        if (m_poly.empty() && p0 >= left)
            m_poly.emplace_back(p0, map.Sy(m_y[i]));
        // The segment's cubic in powers of t = (x - x0) / h, in pixels.
        const double h = m_x[i + 1] - m_x[i];
        const double ya = m_y[i], yb = m_y[i + 1], ma = m_t[i] * h, mb = m_t[i + 1] * h;
        const double c1 = ma, c2 = 3 * (yb - ya) - 2 * ma - mb, c3 = 2 * (ya - yb) + ma + mb;
        const double q0 = std::max(std::floor(p0) + 1, std::floor(left));
        const double dt = perPixel / h;
        double t = (map.xMin + (q0 - map.data.left()) * perPixel - m_x[i]) / h;
        for (double q = q0; q < p1 && q <= right; ++q, t += dt) {
            const double y = ya + t * (c1 + t * (c2 + t * c3));
            m_poly.emplace_back(q, std::clamp(y0px + y * ky, -1e6, 1e6));
        }
        if (p1 <= right)
            m_poly.emplace_back(p1, map.Sy(yb));
    }
    if (m_poly.size() >= 2)
        strokePoly(painter);
}

void PlotRenderer::addSpan(double px, double lo, double hi)
{
    const double yLo = std::clamp(lo, -FarPixel, FarPixel), yHi = std::clamp(hi, -FarPixel, FarPixel);
    // Enter each column at the end nearer to where the line comes from.
    if (!m_poly.empty() && std::abs(m_poly.back().y() - yHi) < std::abs(m_poly.back().y() - yLo)) {
        m_poly.emplace_back(px, yHi);
        if (yLo != yHi)
            m_poly.emplace_back(px, yLo);
    } else {
        m_poly.emplace_back(px, yLo);
        if (yLo != yHi)
            m_poly.emplace_back(px, yHi);
    }
}

void PlotRenderer::drawDense(QPainter &painter, const PointStore &s, const Map &map, qsizetype first,
                             qsizetype last, qsizetype a, qsizetype b)
{
    const int w = map.data.width();
    const double xa = s.X(a), xb = s.X(b);
    const qint64 c0 = std::max<qint64>(0, floorWhole((xa - map.xMin) * w / map.xSpan));
    const qint64 c1 = std::min<qint64>(w - 1, floorWhole((xb - map.xMin) * w / map.xSpan));

    m_poly.clear();
    qsizetype i = a;
    if (xa < map.ColumnX(c0)) {
        const PlotPoint p = s.Point(a);
        m_poly.emplace_back(map.Sx(p.x), map.Sy(p.y));
        i = a + 1;
    }
    // Where a column holds many blocks of the index, its edges move to the
    // nearest block edge: each point still counts in exactly one column, at
    // most half a pixel away, and the column is read from blocks alone.
    const double perColumn = double(b - a) / double(std::max<qint64>(1, c1 - c0 + 1));
    const qsizetype snap = perColumn >= PointStore::Block2 ? PointStore::Block2
        : perColumn >= PointStore::Block1                  ? PointStore::Block1
                                                           : 0;
    for (qint64 c = c0; c <= c1 && i <= b; ++c) {
        qsizetype e = std::min(b + 1, s.LowerBound(i, last, map.ColumnX(c + 1)));
        if (snap && e <= b)
            e = std::clamp(s.NearestBlockStart(e, snap), i, b + 1);
        if (e > i) {
            const YRange r = s.Range(i, e);
            if (!r.Empty())
                addSpan(map.data.left() + double(c) + 0.5, map.Sy(r.hi), map.Sy(r.lo));
        }
        i = e;
    }
    if (i <= b) {
        const PlotPoint p = s.Point(b);
        m_poly.emplace_back(map.Sx(p.x), map.Sy(p.y));
    }
    Q_UNUSED(first);
    if (m_poly.size() >= 2)
        strokePoly(painter);
}

void PlotRenderer::drawFolded(QPainter &painter, const PointStore &s, const Map &map)
{
    const int w = map.data.width();
    if (map.xSpan <= w) {
        // Whole x values are sparser than pixels: draw the lower and the upper
        // edge of what the earlier passes held at each x. For one earlier pass
        // both edges are its trace; where passes cross, the edges swap over
        // and still show every pass's line.
        const qint64 x0 = std::max<qint64>(0, floorWhole(map.xMin) - 1);
        const qint64 x1 = std::min<qint64>(PointStore::FoldSize - 1, whole(std::ceil(map.xMin + map.xSpan)) + 1);
        // Where the earlier passes agree at every x in view (one pass), the
        // upper edge is the lower one and is not drawn again. The ranges are
        // read once for both edges.
        bool apart = false;
        m_foldRanges.clear();
        for (qint64 x = x0; x <= x1; ++x) {
            const YRange r = s.FoldedRange(x, x + 1);
            apart = apart || (!r.Empty() && r.hi != r.lo);
            m_foldRanges.push_back(r);
        }
        // On a bitmap the edges' rectangles are kept, with what decides
        // them, and written again while nothing of that changes (a view
        // painted again as it was). They are kept from the second frame of
        // a view on: a view that moves every frame (a scrolling plot) keeps
        // nothing.
        EdgeCache *cache = nullptr;
        if (m_image) {
            if (m_edgeCaches.size() <= m_foldedDrawn)
                m_edgeCaches.resize(m_foldedDrawn + 1);
            cache = &m_edgeCaches[m_foldedDrawn++];
            const bool same = cache->view.Same(map) && cache->clip == m_clip && cache->x0 == x0
                && cache->ranges.size() == m_foldRanges.size()
                && std::memcmp(cache->ranges.data(), m_foldRanges.data(), m_foldRanges.size() * sizeof(YRange)) == 0;
            if (cache->valid && same) {
                writeKeptRuns();
                qsizetype stride = 0;
                QRgb *const bits = traceBits(stride);
                const QRgb rgb = m_palette[m_color];
                // Painted again, the columns are written as rectangles:
                // neighbouring columns with the same rows as one, written
                // along its rows.
                for (const EdgeSpan &e : cache->spans) {
                    EdgeRect *r = cache->rects.empty() ? nullptr : &cache->rects.back();
                    if (r && e.column == r->right + 1 && e.top == r->top && e.bottom == r->bottom)
                        r->right = e.column;
                    else
                        cache->rects.push_back(EdgeRect{e.column, e.column, e.top, e.bottom});
                }
                cache->spans.clear();
                for (const EdgeRect &r : cache->rects)
                    writeRect(bits, stride, r, rgb);
                return;
            }
            cache->valid = false;
            cache->spans.clear();
            cache->rects.clear();
            if (same && cache->seen) {
                m_edgeSpans = &cache->spans;
                m_edgeRects = &cache->rects;
            } else {
                cache->seen = true;
                cache->view = map;
                cache->clip = m_clip;
                cache->x0 = x0;
                cache->ranges = m_foldRanges;
                cache = nullptr;
            }
        }
        for (int edge = 0; edge < (apart ? 2 : 1); ++edge) {
            m_poly.clear();
            auto flush = [&] {
                if (m_poly.size() >= 2)
                    strokeEdge(painter);
                m_poly.clear();
            };
            for (qint64 x = x0; x <= x1; ++x) {
                const YRange &r = m_foldRanges[std::size_t(x - x0)];
                if (r.Empty()) {
                    flush();
                    continue;
                }
                m_poly.emplace_back(map.Sx(double(x)), map.Sy(edge ? r.hi : r.lo));
            }
            flush();
        }
        if (cache) {
            cache->valid = true;
            m_edgeSpans = nullptr;
            m_edgeRects = nullptr;
        }
        return;
    }
    // Zoomed out, each column spans what the earlier passes held in it. The
    // spans are kept with what decides them (the history's stamp and the
    // view) and used again while those hold: a paused view, or one the live
    // pass moves on under, reads the history once.
    if (m_spanCaches.size() <= m_foldedSpans)
        m_spanCaches.resize(m_foldedSpans + 1);
    SpanCache &cache = m_spanCaches[m_foldedSpans++];
    if (cache.stamp != 0 && cache.stamp == s.FoldStamp() && cache.view.Same(map)) {
        m_poly = cache.poly;
    } else {
        m_poly.clear();
        for (qint64 c = -1; c <= w; ++c) {
            const double x0 = std::ceil(map.ColumnX(c)), x1 = std::ceil(map.ColumnX(c + 1));
            if (x1 <= 0 || x0 >= PointStore::FoldSize || x0 >= x1)
                continue;
            const YRange r = s.FoldedRange(whole(x0), whole(x1));
            if (r.Empty())
                continue;
            addSpan(map.data.left() + double(c) + 0.5, map.Sy(r.hi), map.Sy(r.lo));
        }
        cache.stamp = s.FoldStamp();
        cache.view = map;
        cache.poly = m_poly;
    }
    if (m_poly.size() >= 2)
        strokePoly(painter);
}
