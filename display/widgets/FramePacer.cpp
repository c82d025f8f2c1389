/*
 * Spaces out a window's frames by filtering its update requests. The filter lets a request pass
 * when the throttle accepts the current time; otherwise it holds it back and asks the clock for a
 * wake-up at the due time. The wake-up sends a new request, which runs through the same filter.
 */
#include "FramePacer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {

class Steady : public FramePacer::Clock {
public:
    Steady()
    {
        m_clock.start();
        m_due.setSingleShot(true);
        m_due.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_due, &QTimer::timeout, &m_due, [this] {
            // Moved out before the call, because the callback may ask for the next wake-up and so
            // assign m_wake again.
            auto wake = std::move(m_wake);
            m_wake = nullptr;
            if (wake)
                wake();
        });
    }
    qint64 NowNs() const override { return m_clock.nsecsElapsed(); }
    void WakeAt(qint64 atNs, std::function<void()> wake) override
    {
        m_wake = std::move(wake);
        // Rounds up to whole milliseconds so the timer does not aim before atNs: 1.2 ms left gives
        // 2, and a time already past gives 0.
        m_due.start(int(qMax<qint64>(0, atNs - NowNs() + 999'999) / 1'000'000));
    }
    bool Waiting() const override { return m_due.isActive(); }
    void Cancel() override
    {
        m_due.stop();
        m_wake = nullptr;
    }

private:
    QElapsedTimer m_clock;
    QTimer m_due;
    std::function<void()> m_wake;
};

} // namespace

std::unique_ptr<FramePacer::Clock> FramePacer::SteadyClock() { return std::make_unique<Steady>(); }

FramePacer *FramePacer::Ensure(QWidget *window)
{
    // Goes to the top-level window first, so that asking from different child widgets finds the
    // same pacer.
    window = window->window();
    if (auto *pacer = window->findChild<FramePacer *>(QString(), Qt::FindDirectChildrenOnly))
        return pacer;
    return new FramePacer(window);
}

FramePacer::FramePacer(QWidget *window)
    : QObject(window), m_window(window), m_steady(SteadyClock()), m_clock(m_steady.get())
{
    window->installEventFilter(this);
}

FramePacer::~FramePacer() = default;

void FramePacer::SetClock(Clock *clock)
{
    const bool waiting = m_clock->Waiting();
    // Cancelled on the old clock before the switch, so it cannot wake the pacer later.
    m_clock->Cancel();
    m_clock = clock ? clock : m_steady.get();
    // The last frame's time was read on the other clock: the next change
    // shows at once.
    m_frames = RepaintThrottle(m_frames.FrameRate());
    if (waiting)
        showFrame();
}

void FramePacer::showFrame()
{
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(m_window, &request);
}

bool FramePacer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window || event->type() != QEvent::UpdateRequest)
        return false;
    const qint64 now = m_clock->NowNs();
    if (m_frames.Change(now))
        return false;
    // The window's repaint manager posts no further request until this one
    // is handled, so later changes join the waiting frame.
    if (!m_clock->Waiting())
        m_clock->WakeAt(m_frames.DueAt(), [this] { showFrame(); });
    return true;
}
