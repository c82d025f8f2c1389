#pragma once

#include "CursorReadout.h"
#include "FrameBudget.h"
#include "FramePacer.h"
#include "PlotRenderer.h"
#include "RepaintThrottle.h"
#include "ScaleMap.h"

#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>

class PlotModel;

// The drawing area of the chart: paints the plot, the data cursor and the zoom
// box, and turns mouse drags into axis changes in the toolbar's modes. Without
// a mode the mouse does not move the axes.
class PlotCanvas : public QWidget {
    Q_OBJECT
public:
    enum class Mode { None, Scroll, Zoom, ZoomBox };

    explicit PlotCanvas(PlotModel &model, QWidget *parent = nullptr);

    void SetMode(Mode mode) { m_mode = mode; }
    Mode CurrentMode() const { return m_mode; }

    void SetCursorVisible(bool visible);
    bool CursorVisible() const { return m_cursorVisible; }
    double CursorX() const { return m_cursorX; }
    void SetCursorX(double x);
    CursorMode CursorReadoutMode() const { return m_cursorMode; }
    void SetCursorReadoutMode(CursorMode mode);
    // The lines the cursor's box shows, one per shown channel, in its unit.
    QStringList CursorLines() const;

    // Drawn over the face after everything else, as the cursor's box is; it
    // belongs to the screen only, not to pictures or prints. It keeps inside
    // the data area, which every paint draws anew.
    using Overlay = std::function<void(QPainter &painter, const QRect &data)>;
    void SetOverlay(Overlay overlay);

    // Repaints what new data changes, at the rate the frame budget allows.
    void RequestDataFrame();
    // The chart's data frames are paced by clock and their paints' cost read
    // from threadCpuNs (the GUI thread's CPU time); nullptr and {} go back to
    // the steady clock and CLOCK_THREAD_CPUTIME_ID. The clock must stay until
    // it is replaced or the canvas goes.
    void SetFrameClocks(FramePacer::Clock *clock, std::function<qint64()> threadCpuNs);
    int FrameRate() const { return m_budget.Rate(); }

    QRect DataRect() const;
    // Values and pixels of the canvas as it is laid out now.
    ScaleMap Map() const;
    int PaintCount() const { return m_paints; }

signals:
    void DataAreaDoubleClicked();

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    // In the Zoom and Scroll modes the wheel zooms about the pointer or
    // scrolls (see WheelNavigation); elsewhere it leaves the axes alone.
    void wheelEvent(QWheelEvent *e) override;

private:
    void paint(QPaintEvent *e);

    PlotModel &m_model;
    PlotRenderer m_renderer;
    Mode m_mode = Mode::None;
    bool m_cursorVisible = false;
    double m_cursorX = 50;
    CursorMode m_cursorMode = CursorMode::ValueXY;
    bool m_dragging = false;
    bool m_cursorDrag = false;
    QPoint m_dragStart;
    QPoint m_dragNow;
    int m_paints = 0;
    Overlay m_overlay;
    FrameBudget m_budget;
    RepaintThrottle m_dataFrames{FrameBudget::MaxRate};
    std::unique_ptr<FramePacer::Clock> m_steady;
    FramePacer::Clock *m_clock = nullptr;
    std::function<qint64()> m_threadCpuNs;
};
