#pragma once

#include "RepaintThrottle.h"

#include <QObject>
#include <functional>
#include <memory>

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
    // The time a pacer reads and the one wake-up it asks for. The pacer runs
    // on a steady clock with a precise timer; a test gives it one it moves by
    // hand, so pacing is checked without waiting for the wall clock.
    class Clock {
    public:
        virtual ~Clock() = default;
        virtual qint64 NowNs() const = 0;
        // Calls wake once NowNs() has reached atNs; one wake-up waits at a time.
        virtual void WakeAt(qint64 atNs, std::function<void()> wake) = 0;
        virtual bool Waiting() const = 0;
        virtual void Cancel() = 0;
    };

    // The steady clock with a precise timer that pacers run on.
    static std::unique_ptr<Clock> SteadyClock();

    // The pacer of window's top-level window, made there if it has none yet,
    // so a window is paced once whoever asks.
    static FramePacer *Ensure(QWidget *window);
    ~FramePacer() override;

    int FrameRate() const { return m_frames.FrameRate(); }

    // Paces by clock from now on; nullptr goes back to the steady clock. A
    // frame that was waiting is shown at once. The clock must stay until it
    // is replaced or the pacer goes.
    void SetClock(Clock *clock);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit FramePacer(QWidget *window);
    void showFrame();

    QWidget *m_window = nullptr;
    RepaintThrottle m_frames{60};
    std::unique_ptr<Clock> m_steady;
    Clock *m_clock = nullptr;
};
