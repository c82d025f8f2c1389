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
#include <ctime>

namespace {

qint64 threadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

} // namespace

PlotCanvas::PlotCanvas(PlotModel &model, QWidget *parent)
    : QWidget(parent), m_model(model), m_steady(FramePacer::SteadyClock()), m_clock(m_steady.get()),
      m_threadCpuNs(threadCpuNs)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
    setMinimumSize(120, 90);
}

QRect PlotCanvas::DataRect() const
{
    return m_renderer.Layout(rect(), m_model, this).data;
}

void PlotCanvas::RequestDataFrame()
{
    // New data moves only the data area and the x scale; when frames cost
    // more than the budget, the chart shows fewer of them (the data is all
    // there in the next). A frame that waits is shown when it is due.
    // At the full rate the window's own pacing is all there is.
    if (m_budget.Rate() >= FrameBudget::MaxRate || m_dataFrames.Change(m_clock->NowNs())) {
        update(m_renderer.MovingPart(rect(), m_model, this));
        return;
    }
    if (!m_clock->Waiting())
        m_clock->WakeAt(m_dataFrames.DueAt(), [this] { RequestDataFrame(); });
}

void PlotCanvas::SetFrameClocks(FramePacer::Clock *clock, std::function<qint64()> cpuNs)
{
    const bool waiting = m_clock->Waiting();
    m_clock->Cancel();
    m_clock = clock ? clock : m_steady.get();
    m_threadCpuNs = cpuNs ? std::move(cpuNs) : std::function<qint64()>(threadCpuNs);
    m_dataFrames = RepaintThrottle(m_dataFrames.FrameRate());
    if (waiting)
        RequestDataFrame();
}

ScaleMap PlotCanvas::Map() const
{
    return ScaleMap(m_model.XAxis(), m_model.YAxis(), DataRect());
}

void PlotCanvas::SetCursorVisible(bool visible)
{
    // The cursor is centred only on the change from hidden to shown: a view from 10 with span 20
    // puts it at 20. Asking again while it shows leaves it in place.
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
        if (m_model.Look(k).shown)
            lines << CursorReadout::Text(m_cursorMode, c.Title(), c.ShownPoints(), m_cursorX, a.Min(), a.Max(), c.Unit());
    }
    return lines;
}

void PlotCanvas::paintEvent(QPaintEvent *e)
{
    const qint64 cpuStart = m_threadCpuNs();
    paint(e);
    m_budget.Painted(m_clock->NowNs(), m_threadCpuNs() - cpuStart);
    if (m_budget.Rate() != m_dataFrames.FrameRate())
        m_dataFrames.SetFrameRate(m_budget.Rate());
}

void PlotCanvas::paint(QPaintEvent *e)
{
    ++m_paints;
    m_model.Painted();
    // The renderer keeps the face that does not move with the x axis; the
    // frame is put on the screen where asked, then the cursor and the zoom
    // box over it.
    const int stillDraws = m_renderer.StillDraws();
    QPainter p(this);
    m_renderer.Render(p, rect(), m_model, PlotRenderer::Paint::Frame, e->rect());
    if (m_renderer.StillDraws() != stillDraws && !e->region().contains(rect()))
        update(); // the still face changed where this frame did not reach
    if (m_cursorVisible) {
        const ScaleMap map = Map();
        const QRect d = DataRect();
        const double px = map.XToPixel(m_cursorX);
        p.setClipRect(d);
        p.setPen(QPen(QColor(255, 255, 0), 1, Qt::DashLine));
        p.drawLine(QPointF(px, d.top()), QPointF(px, d.bottom()));
        p.setClipping(false);

        std::vector<QColor> colors;
        for (int k = 0; k < m_model.ChannelCount(); ++k)
            if (m_model.Look(k).shown)
                colors.push_back(m_model.Look(k).color);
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

void PlotCanvas::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton || !DataRect().contains(e->position().toPoint()))
        return;
    m_dragStart = m_dragNow = e->position().toPoint();
    // Moving the cursor returns before PauseAll(), so it does not stop tracking.
    if (m_cursorVisible && m_mode == Mode::None) {
        m_cursorDrag = true;
        SetCursorX(Map().PixelToX(e->position().x()));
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
        SetCursorX(Map().PixelToX(pos.x()));
        return;
    }
    if (!m_dragging)
        return;
    // Both ends of the step are converted with this one map; a map made after the axes moved would
    // give other values for the same pixels.
    const ScaleMap map = Map();
    const QPoint delta = pos - m_dragNow;
    PlotAxis &x = m_model.XAxis();
    PlotAxis &y = m_model.YAxis();
    if (m_mode == Mode::Scroll) {
        // The values under the pointer move with it.
        x.Scroll(map.PixelToX(m_dragNow.x()) - map.PixelToX(pos.x()));
        y.Scroll(map.PixelToY(m_dragNow.y()) - map.PixelToY(pos.y()));
    } else if (m_mode == Mode::Zoom) {
        // Dragging right or up zooms in: a factor of 2 per 100 pixels.
        x.Zoom(std::pow(2.0, -delta.x() / 100.0));
        // Pixel y grows downward, so 50 pixels up give 2^-0.5, about 0.71. The factors of
        // successive moves multiply to that of the whole distance, however many events it comes
        // in.
        y.Zoom(std::pow(2.0, delta.y() / 100.0));
    }
    // In ZoomBox mode a move leaves the axes alone: paintEvent draws the box to this corner, and
    // the release sets the ranges.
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
        // A box under 3 pixels either way changes nothing, so a mere click does not zoom.
        if (box.width() >= 3 && box.height() >= 3) {
            const ScaleMap map = Map();
            // right() and bottom() name the last pixel inside the box, so its far edge is one
            // further: pixels 100 to 149 span 100 to 150.
            const double x0 = map.PixelToX(box.left()), x1 = map.PixelToX(box.right() + 1);
            const double y0 = map.PixelToY(box.bottom() + 1), y1 = map.PixelToY(box.top());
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
    // The pointer's place in the view, as fractions of each range.
    const ScaleMap map = Map();
    // With a view from 20 to 60 and the pointer at 30, atX is 10 / 40 = 0.25.
    const double atX = (map.PixelToX(at.x()) - map.XMin()) / map.XSpan();
    const double atY = (map.PixelToY(at.y()) - map.YMin()) / map.YSpan();
    // Qt gives the turn in eighths of a degree, 120 to the usual notch, so finer wheels yield
    // fractions.
    const WheelNavigation::Ranges next = WheelNavigation::Turn(
        {{x.Min(), x.Span()}, {y.Min(), y.Span()}}, atX, atY,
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
    // The group makes the choices exclusive; menu, group and actions live only until this method
    // returns.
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
