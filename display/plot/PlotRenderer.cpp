#include "PlotRenderer.h"

#include "PlotModel.h"
#include "ScaleMap.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <cmath>

namespace {

bool whole(double v) { return std::abs(v - std::round(v)) < 1e-6; }

// Whether the painter's transform is a plain scale (the device pixel ratio)
// and shift that puts the data area on whole device pixels; area receives them.
bool onWholePixels(QPainter &painter, const QRect &data, QRect &area)
{
    const QTransform t = painter.deviceTransform();
    if (t.type() > QTransform::TxScale || t.m11() != t.m22() || !(t.m11() > 0))
        return false;
    const QRectF mapped = t.mapRect(QRectF(data));
    if (!whole(mapped.left()) || !whole(mapped.top()) || !whole(mapped.width()) || !whole(mapped.height()))
        return false;
    area = mapped.toAlignedRect();
    return true;
}

// The painter's own image, where the data area can be written directly: a
// 32-bit image with the data area on whole pixels inside it.
QImage *writableImage(QPainter &painter, const QRect &data, QRect &area)
{
    QPaintDevice *device = painter.device();
    if (!device || device->devType() != QInternal::Image)
        return nullptr;
    auto *image = static_cast<QImage *>(device);
    const auto f = image->format();
    if (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32_Premultiplied)
        return nullptr;
    if (!onWholePixels(painter, data, area) || !image->rect().contains(area) || painter.hasClipping())
        return nullptr;
    return image;
}

} // namespace

bool PlotRenderer::IsBitmap(const QPaintDevice *device)
{
    switch (device ? device->devType() : 0) {
    case QInternal::Image:
    case QInternal::Pixmap:
    case QInternal::Widget:
    case QInternal::FramebufferObject:
    case QInternal::OpenGL:
        return true;
    default:
        return false;
    }
}

void PlotRenderer::Render(QPainter &painter, const QRect &rect, const PlotModel &model, Paint paint)
{
    const PlotLayout layout = m_face.Layout(rect, model, painter.device());
    if (paint == Paint::Frame && IsBitmap(painter.device())) {
        putStill(painter, layout, model);
        m_face.DrawMoving(painter, layout, model);
    } else {
        m_face.Draw(painter, layout, model);
    }
    if (IsBitmap(painter.device()))
        drawOnBitmap(painter, layout.data, model);
    else
        drawAsVectors(painter, layout.data, model);
}

PlotRenderer::StillKey PlotRenderer::stillKey(const PlotLayout &l, const PlotModel &model, double dpr) const
{
    StillKey key{l.outer, l.data, l.legend, model.YAxis().Min(), model.YAxis().Span(), dpr, {}, {}, {}};
    for (int k = 0; k < model.ChannelCount(); ++k) {
        const ChannelLook &look = model.Look(k);
        key.titles.push_back(model.Channel(k).Title());
        key.colours.push_back(look.color.rgba());
        key.widths.push_back(look.inLegend ? look.width : -1 - look.width);
    }
    return key;
}

void PlotRenderer::putStill(QPainter &painter, const PlotLayout &layout, const PlotModel &model)
{
    const double dpr = painter.device()->devicePixelRatioF();
    StillKey key = stillKey(layout, model, dpr);
    if (m_still.isNull() || !(key == m_stillKey)) {
        const QSize pixels = (QSizeF(layout.outer.size()) * dpr).toSize();
        if (m_still.size() != pixels)
            m_still = QImage(pixels, QImage::Format_RGB32);
        m_still.setDevicePixelRatio(dpr);
        QPainter sp(&m_still);
        sp.translate(-layout.outer.topLeft());
        m_face.DrawStill(sp, layout, model);
        m_stillKey = std::move(key);
        ++m_stillDraws;
    }
    // Only what the device repaints is copied.
    const QRect clip = painter.hasClipping() ? painter.clipBoundingRect().toAlignedRect() & layout.outer : layout.outer;
    const QRect source = QRectF(QRectF(clip.translated(-layout.outer.topLeft())).topLeft() * dpr,
                                QSizeF(clip.size()) * dpr).toAlignedRect();
    painter.drawImage(QRectF(clip), m_still, QRectF(source));
}

std::uint8_t PlotRenderer::paletteIndex(QRgb colour, QImage &image, QPoint origin)
{
    for (std::size_t i = 0; i < m_palette.size(); ++i)
        if (m_palette[i] == colour)
            return std::uint8_t(i);
    if (m_palette.size() == 256) {
        // More colours than an index holds: what is gathered goes out first.
        m_writer.Write(image, origin, m_runs, m_palette);
        m_runs.Reset(m_runs.Columns(), m_runs.Rows());
        m_palette.clear();
    }
    m_palette.push_back(colour);
    return std::uint8_t(m_palette.size() - 1);
}

void PlotRenderer::drawOnBitmap(QPainter &painter, const QRect &data, const PlotModel &model)
{
    QRect area;
    QImage *image = writableImage(painter, data, area);
    // A bitmap the painter cannot write directly (a window, a pixmap) gets
    // the same pixels as filled rectangles, where the data area lies on whole
    // device pixels; elsewhere the traces go through an image of our own.
    const bool rects = !image && onWholePixels(painter, data, area);
    QPoint origin = area.topLeft();
    if (!image && !rects) {
        // Drawn into an image of our own at the device's resolution, then
        // put in place by the painter.
        const double k = painter.device()->devicePixelRatioF();
        const QSize size(std::max(1, int(std::lround(data.width() * k))), std::max(1, int(std::lround(data.height() * k))));
        if (m_scratch.size() != size)
            m_scratch = QImage(size, QImage::Format_ARGB32_Premultiplied);
        m_scratch.fill(Qt::transparent);
        image = &m_scratch;
        area = QRect(QPoint(0, 0), size);
        origin = QPoint(0, 0);
    }
    // Dense traces are reduced to half columns: a pen two pixels wide reaches
    // half a column into either neighbour, and so takes what lies in those halves.
    constexpr int Halves = 2;
    const ScaleMap map(model.XAxis(), model.YAxis(), QRectF(0, 0, area.width(), area.height()));
    const double scale = double(area.width()) / data.width();
    m_runs.Reset(area.width(), area.height());
    m_palette.clear();
    auto flush = [&] {
        if (rects) {
            // Filled in device pixels from the data area's corner: the
            // painter's scale is taken off.
            painter.save();
            const double k = painter.deviceTransform().m11();
            painter.translate(data.topLeft());
            painter.scale(1 / k, 1 / k);
            m_writer.Paint(painter, QPoint(0, 0), m_runs, m_palette);
            painter.restore();
        } else {
            m_writer.Write(*image, origin, m_runs, m_palette);
        }
    };
    for (int k = 0; k < model.ChannelCount(); ++k) {
        const PlotChannel &c = model.Channel(k);
        if (c.Count() < 2)
            continue;
        const ChannelLook &look = model.Look(k);
        const QRgb colour = look.color.rgba() | 0xff000000;
        std::uint8_t index = 0;
        if (rects) {
            // Rectangles go colour by colour: each trace gets its own index,
            // so those drawn later stay on top.
            if (m_palette.size() == 256) {
                flush();
                m_runs.Reset(m_runs.Columns(), m_runs.Rows());
                m_palette.clear();
            }
            m_palette.push_back(colour);
            index = std::uint8_t(m_palette.size() - 1);
        } else {
            index = paletteIndex(colour, *image, origin);
        }
        m_reducer.Reduce(c.Points(), map, m_lines, Halves);
        m_runs.Add(m_lines, look.width * scale, index);
    }
    flush();
    if (image == &m_scratch)
        painter.drawImage(QRectF(data), m_scratch);
}

void PlotRenderer::drawAsVectors(QPainter &painter, const QRect &data, const PlotModel &model)
{
    // The polylines are worked out on a grid of columns finer than the
    // logical pixels and drawn through a transform back onto them.
    constexpr int k = VectorColumnsPerPixel;
    const ScaleMap map(model.XAxis(), model.YAxis(), QRectF(0, 0, data.width() * k, data.height() * k));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setClipRect(data);
    painter.translate(data.topLeft());
    painter.scale(1.0 / k, 1.0 / k);
    for (int ch = 0; ch < model.ChannelCount(); ++ch) {
        const PlotChannel &c = model.Channel(ch);
        if (c.Count() < 2)
            continue;
        const ChannelLook &look = model.Look(ch);
        QPen pen(look.color, look.width * k);
        pen.setJoinStyle(Qt::RoundJoin);
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        m_reducer.Reduce(c.Points(), map, m_lines);
        // Kept to a hundredth of a column: finer than any device shows, and
        // a vector file then holds short numbers rather than every digit of
        // a double (half the size of an SVG, and half the time to write it).
        for (QPointF &v : m_lines.points)
            v = QPointF(std::round(v.x() * 100) / 100, std::round(v.y() * 100) / 100);
        const QPointF *p = m_lines.points.data();
        for (qsizetype line = 0; line < m_lines.Count(); ++line) {
            // A value that is not a number leaves a gap.
            qsizetype from = m_lines.Start(line);
            const qsizetype end = m_lines.Start(line + 1);
            for (qsizetype i = from; i <= end; ++i) {
                if (i < end && std::isfinite(p[i].y()))
                    continue;
                if (i - from >= 2)
                    painter.drawPolyline(p + from, int(i - from));
                from = i + 1;
            }
        }
    }
    painter.restore();
}
