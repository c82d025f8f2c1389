#pragma once

#include "RepaintThrottle.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QWidget;

// Paces the repaints of one top-level window. Every change to a widget ends
// in one update request for its window, which then repaints all that changed
// in one frame and sends it to the display. At line rate the plot and the
// counters change hundreds of times a second; the window shows at most one
// frame in each sixtieth of a second: a request sooner after the last frame
// waits for the end of that frame. The widgets' state changes at once; only
// their repainting is paced (repaint() included: it asks through the same
// request).
class FramePacer : public QObject {
    Q_OBJECT
public:
    // The pacer of window's top-level window, made there if it has none yet,
    // so a window is paced once whoever asks.
    static FramePacer *Ensure(QWidget *window);

    int FrameRate() const { return m_frames.FrameRate(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit FramePacer(QWidget *window);

    QWidget *m_window = nullptr;
    RepaintThrottle m_frames{60};
    QElapsedTimer m_clock;
    QTimer m_due;
};
