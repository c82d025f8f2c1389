#include "PlotRenderer.h"

#include "LegendTitle.h"
#include "PlotModel.h"
#include "ScaleMap.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <cmath>
#include <cstring>

namespace {

bool whole(double v) { return std::abs(v - std::round(v)) < 1e-6; }

// The painter's own image, where the data area can be written directly: a
// 32-bit image under a plain scale (its device pixel ratio) and shift that put
// the data area on whole pixels inside it. area receives those pixels.
QImage *writableImage(QPainter &painter, const QRect &data, QRect &area)
{
    QPaintDevice *device = painter.device();
    if (!device || device->devType() != QInternal::Image)
        return nullptr;
    auto *image = static_cast<QImage *>(device);
    const auto f = image->format();
    if (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32_Premultiplied)
        return nullptr;
    const QTransform t = painter.deviceTransform();
    if (t.type() > QTransform::TxScale || t.m11() != t.m22() || !(t.m11() > 0))
        return nullptr;
    const QRectF mapped = t.mapRect(QRectF(data));
    if (!whole(mapped.left()) || !whole(mapped.top()) || !whole(mapped.width()) || !whole(mapped.height()))
        return nullptr;
    area = mapped.toAlignedRect();
    if (!image->rect().contains(area) || painter.hasClipping())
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

void PlotRenderer::Render(QPainter &painter, const QRect &rect, const PlotModel &model, Paint paint,
                          const QRect &shown)
{
    const PlotLayout layout = m_face.Layout(rect, model, painter.device());
    if (paint == Paint::Frame && IsBitmap(painter.device())) {
        drawFrame(painter, layout, model, shown.isEmpty() ? rect : shown & rect);
        return;
    }
    m_face.Draw(painter, layout, model);
    if (IsBitmap(painter.device()))
        drawOnBitmap(painter, layout.data, model);
    else
        drawAsVectors(painter, layout.data, model);
}

namespace {

// From the data area's top to the bevel at the bottom, across the whole
// face: the data area, the x scale and its labels (which reach past the data
// area's ends).
QRect movingRows(const PlotLayout &l)
{
    constexpr int Bevel = 2;
    return QRect(QPoint(l.outer.left(), l.data.top()), QPoint(l.outer.right(), l.outer.bottom() - Bevel));
}

} // namespace

QRect PlotRenderer::MovingPart(const QRect &rect, const PlotModel &model, const QPaintDevice *device) const
{
    return movingRows(m_face.Layout(rect, model, device));
}

PlotRenderer::StillKey PlotRenderer::stillKey(const PlotLayout &l, const PlotModel &model, double dpr) const
{
    StillKey key{l.outer, l.data, l.legend, model.YAxis().Min(), model.YAxis().Span(), dpr, {}, {}, {}, {}};
    for (int k = 0; k < model.ChannelCount(); ++k) {
        const ChannelLook &look = model.Look(k);
        key.titles.push_back(LegendTitle(model.Channel(k)));
        key.colours.push_back(look.color.rgba());
        key.widths.push_back(look.inLegend ? look.width : -1 - look.width);
        key.units.push_back(look.shown ? model.Channel(k).Unit().symbol : QString());
    }
    return key;
}

void PlotRenderer::drawFrame(QPainter &painter, const PlotLayout &layout, const PlotModel &model, QRect shown)
{
    const double dpr = painter.device()->devicePixelRatioF();
    const QPoint corner = layout.outer.topLeft();
    auto pixels = [&](const QRect &r) { // r, in the frame's pixels
        const QRect local = r.translated(-corner);
        return QRectF(QPointF(local.topLeft()) * dpr, QSizeF(local.size()) * dpr).toAlignedRect();
    };
    const QSize size = (QSizeF(layout.outer.size()) * dpr).toSize();
    // Past the processor's cache, reading the kept face back costs more than
    // drawing it again (the fills only write): a large frame is drawn whole.
    const bool keepStill = qint64(size.width()) * size.height() <= KeptFacePixels;
    if (m_frame.size() != size) {
        m_frame = QImage(size, QImage::Format_RGB32);
        m_still = QImage();
    }
    m_frame.setDevicePixelRatio(dpr);
    StillKey key = stillKey(layout, model, dpr);
    QRect rows = movingRows(layout); // of the still face copied into the frame
    const bool stillChanged = !(key == m_stillKey) || (keepStill && m_still.isNull());
    if (stillChanged) {
        m_stillKey = std::move(key);
        ++m_stillDraws;
        rows = layout.outer;
    }
    if (!keepStill) {
        m_still = QImage();
        QPainter fp(&m_frame);
        fp.translate(-corner);
        m_face.Draw(fp, layout, model);
        drawOnBitmap(fp, layout.data, model);
    } else {
        if (stillChanged) {
            if (m_still.isNull())
                m_still = QImage(size, QImage::Format_RGB32);
            m_still.setDevicePixelRatio(dpr);
            QPainter sp(&m_still);
            sp.translate(-corner);
            m_face.DrawStill(sp, layout, model);
        }
        // The frame's moving rows start again from the still face: whole
        // rows, so one block of memory.
        const QRect from = pixels(rows) & m_still.rect();
        std::memcpy(m_frame.scanLine(from.top()), m_still.constScanLine(from.top()),
                    std::size_t(m_still.bytesPerLine()) * std::size_t(from.height()));
        QPainter fp(&m_frame);
        fp.translate(-corner);
        m_face.DrawMoving(fp, layout, model);
        drawOnBitmap(fp, layout.data, model);
    }
    // The whole image under a clip: a part of it would be copied out first.
    painter.save();
    painter.setClipRect(shown, Qt::IntersectClip);
    painter.drawImage(QPointF(corner), m_frame);
    painter.restore();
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
    QPoint origin = area.topLeft();
    if (!image) {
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
    for (int k = 0; k < model.ChannelCount(); ++k) {
        const PlotChannel &c = model.Channel(k);
        const ChannelLook &look = model.Look(k);
        if (c.Count() < 2 || !look.shown)
            continue;
        const std::uint8_t index = paletteIndex(look.color.rgba() | 0xff000000, *image, origin);
        m_reducer.Reduce(c.ShownPoints(), map.InVolts(c.Unit().gain, c.Unit().offset), m_lines, Halves, model.Seconds());
        m_runs.Add(m_lines, look.width * scale, index);
    }
    m_writer.Write(*image, origin, m_runs, m_palette);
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
        const ChannelLook &look = model.Look(ch);
        if (c.Count() < 2 || !look.shown)
            continue;
        QPen pen(look.color, look.width * k);
        pen.setJoinStyle(Qt::RoundJoin);
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        m_reducer.Reduce(c.ShownPoints(), map.InVolts(c.Unit().gain, c.Unit().offset), m_lines, 1, model.Seconds());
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
