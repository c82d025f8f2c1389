#include "PlotCanvas.h"

#include "CursorBox.h"
#include "PlotModel.h"
#include "WheelNavigation.h"

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>
#include <cmath>

PlotCanvas::PlotCanvas(PlotModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
    setMinimumSize(120, 90);
}

QRect PlotCanvas::DataRect() const
{
    return m_renderer.Layout(rect(), m_model, this).data;
}

double PlotCanvas::xAt(double px) const
{
    const QRect d = DataRect();
    const PlotAxis &a = m_model.XAxis();
    return a.Min() + (px - d.left()) * a.Span() / d.width();
}

double PlotCanvas::yAt(double py) const
{
    const QRect d = DataRect();
    const PlotAxis &a = m_model.YAxis();
    return a.Min() + (d.bottom() + 1 - py) * a.Span() / d.height();
}

void PlotCanvas::SetCursorVisible(bool visible)
{
    if (visible && !m_cursorVisible) {
        // Show it where the user can see it: the middle of the view.
        const PlotAxis &a = m_model.XAxis();
        m_cursorX = a.Min() + a.Span() / 2;
    }
    m_cursorVisible = visible;
    update();
}

void PlotCanvas::SetCursorX(double x)
{
    m_cursorX = x;
    update();
}

void PlotCanvas::SetCursorReadoutMode(CursorMode mode)
{
    m_cursorMode = mode;
    update();
}

QStringList PlotCanvas::CursorLines() const
{
    QStringList lines;
    const PlotAxis &a = m_model.XAxis();
    for (int k = 0; k < m_model.ChannelCount(); ++k) {
        const PlotChannel &c = m_model.Channel(k);
        lines << CursorReadout::Text(m_cursorMode, c.Title(), c.Points(), m_cursorX, a.Min(), a.Max());
    }
    return lines;
}

void PlotCanvas::paintEvent(QPaintEvent *e)
{
    ++m_paints;
    m_model.Painted();
    QPainter p(this);
    const bool overlays = m_cursorVisible || (m_dragging && m_mode == Mode::ZoomBox);
    if ((QRegion(rect()) - e->region()).isEmpty()) {
        // The whole face is drawn straight into the window's bitmap, where
        // the renderer writes the traces directly. Where that bitmap still
        // holds the last face, the renderer draws only what changed.
        m_renderer.Render(p, rect(), m_model, m_faceIntact);
        m_faceIntact = !overlays;
        m_frame = QImage();
    } else {
        m_faceIntact = false;
        // A part of the face: drawn whole into a bitmap of our own, so that
        // the traces are the same pixels, and the part put on the screen.
        if (m_frame.size() != size())
            m_frame = QImage(size(), QImage::Format_RGB32);
        {
            QPainter fp(&m_frame);
            m_renderer.Render(fp, rect(), m_model);
        }
        p.drawImage(rect(), m_frame);
    }
    if (m_cursorVisible) {
        const QRect d = DataRect();
        const PlotAxis &a = m_model.XAxis();
        const double px = d.left() + (m_cursorX - a.Min()) * d.width() / a.Span();
        p.setClipRect(d);
        p.setPen(QPen(QColor(255, 255, 0), 1, Qt::DashLine));
        p.drawLine(QPointF(px, d.top()), QPointF(px, d.bottom()));
        p.setClipping(false);

        std::vector<QColor> colors;
        for (int k = 0; k < m_model.ChannelCount(); ++k)
            colors.push_back(m_model.Channel(k).Color());
        const CursorBox box(QStringLiteral("Cursor 1 (%1)").arg(CursorModeText(m_cursorMode)), CursorLines(),
                            std::move(colors), PlotRenderer::LabelFont());
        box.Paint(p, d.topLeft() + QPoint(6, 6));
    }
    if (m_dragging && m_mode == Mode::ZoomBox) {
        p.setPen(QPen(Qt::white, 1, Qt::DashLine));
        p.drawRect(QRect(m_dragStart, m_dragNow).normalized());
    }
    if (m_overlay)
        m_overlay(p, DataRect());
}

void PlotCanvas::SetOverlay(Overlay overlay)
{
    m_overlay = std::move(overlay);
    update();
}

bool PlotCanvas::event(QEvent *e)
{
    // Moved, resized, hidden or shown: what the window's bitmap holds where
    // the canvas lies is no longer known to be the last face.
    switch (e->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Hide:
    case QEvent::Show:
        m_faceIntact = false;
        break;
    default:
        break;
    }
    return QWidget::event(e);
}

void PlotCanvas::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton || !DataRect().contains(e->position().toPoint()))
        return;
    m_dragStart = m_dragNow = e->position().toPoint();
    if (m_cursorVisible && m_mode == Mode::None) {
        m_cursorDrag = true;
        SetCursorX(xAt(e->position().x()));
        return;
    }
    if (m_mode == Mode::None)
        return;
    // Moving the view by hand stops tracking, so the view stays where the user puts it.
    m_model.PauseAll();
    m_dragging = true;
}

void PlotCanvas::mouseMoveEvent(QMouseEvent *e)
{
    const QPoint pos = e->position().toPoint();
    if (m_cursorDrag) {
        SetCursorX(xAt(pos.x()));
        return;
    }
    if (!m_dragging)
        return;
    const QRect d = DataRect();
    const QPoint delta = pos - m_dragNow;
    PlotAxis &x = m_model.XAxis();
    PlotAxis &y = m_model.YAxis();
    if (m_mode == Mode::Scroll) {
        x.Scroll(-delta.x() * x.Span() / d.width());
        y.Scroll(delta.y() * y.Span() / d.height());
    } else if (m_mode == Mode::Zoom) {
        // Dragging right or up zooms in: a factor of 2 per 100 pixels.
        x.Zoom(std::pow(2.0, -delta.x() / 100.0));
        y.Zoom(std::pow(2.0, delta.y() / 100.0));
    }
    m_dragNow = pos;
    m_model.Changed();
    update();
}

void PlotCanvas::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    m_cursorDrag = false;
    if (!m_dragging)
        return;
    m_dragging = false;
    if (m_mode == Mode::ZoomBox) {
        const QRect box = QRect(m_dragStart, e->position().toPoint()).normalized();
        if (box.width() >= 3 && box.height() >= 3) {
            const double x0 = xAt(box.left()), x1 = xAt(box.right() + 1);
            const double y0 = yAt(box.bottom() + 1), y1 = yAt(box.top());
            m_model.XAxis().SetMin(x0);
            m_model.XAxis().SetSpan(x1 - x0);
            m_model.YAxis().SetMin(y0);
            m_model.YAxis().SetSpan(y1 - y0);
        }
    }
    update();
}

void PlotCanvas::wheelEvent(QWheelEvent *e)
{
    const QRect d = DataRect();
    const QPointF at = e->position();
    const QPoint turn = e->angleDelta();
    if ((m_mode != Mode::Zoom && m_mode != Mode::Scroll) || !d.contains(at.toPoint()) || turn.isNull()) {
        e->ignore();
        return;
    }
    e->accept();
    // Like a drag, the wheel stops tracking so the view stays where it is put.
    m_model.PauseAll();
    PlotAxis &x = m_model.XAxis();
    PlotAxis &y = m_model.YAxis();
    const WheelNavigation::Ranges next = WheelNavigation::Turn(
        {{x.Min(), x.Span()}, {y.Min(), y.Span()}}, (at.x() - d.left()) / d.width(),
        (d.bottom() + 1 - at.y()) / d.height(),
        m_mode == Mode::Zoom ? WheelNavigation::Mode::Zoom : WheelNavigation::Mode::Scroll, e->modifiers(),
        turn.x() / 120.0, turn.y() / 120.0);
    x.SetMin(next.x.min);
    x.SetSpan(next.x.span);
    y.SetMin(next.y.min);
    y.SetSpan(next.y.span);
    m_model.Changed();
    update();
}

void PlotCanvas::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton && DataRect().contains(e->position().toPoint()))
        emit DataAreaDoubleClicked();
}

void PlotCanvas::contextMenuEvent(QContextMenuEvent *e)
{
    if (!m_cursorVisible)
        return;
    QMenu menu(this);
    QActionGroup group(&menu);
    for (CursorMode mode : {CursorMode::ValueXY, CursorMode::ValueX, CursorMode::ValueY, CursorMode::Period,
                            CursorMode::PeakPeak, CursorMode::Frequency}) {
        QAction *a = menu.addAction(CursorModeText(mode));
        a->setCheckable(true);
        a->setChecked(mode == m_cursorMode);
        group.addAction(a);
        connect(a, &QAction::triggered, this, [this, mode] { SetCursorReadoutMode(mode); });
    }
    menu.exec(e->globalPos());
}
