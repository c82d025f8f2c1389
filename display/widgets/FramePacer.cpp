/*
 * Filters the UpdateRequest events of a top-level window: one passes when the throttle takes it,
 * otherwise it is swallowed and a single-shot timer sends a new one later. That new request goes
 * through the same filter and is judged against the clock again.
 */
#include "FramePacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

FramePacer *FramePacer::Ensure(QWidget *window)
{
    window = window->window();
    if (auto *pacer = window->findChild<FramePacer *>(QString(), Qt::FindDirectChildrenOnly))
        return pacer;
    return new FramePacer(window);
}

FramePacer::FramePacer(QWidget *window) : QObject(window), m_window(window)
{
    m_clock.start();
    m_due.setSingleShot(true);
    m_due.setTimerType(Qt::PreciseTimer);
    connect(&m_due, &QTimer::timeout, this, [this] {
        QEvent request(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(m_window, &request);
    });
    window->installEventFilter(this);
}

bool FramePacer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window || event->type() != QEvent::UpdateRequest)
        return false;
    // The wait is rounded up to whole milliseconds, so 5,200,000 ns become 6 ms; 5 would end
    // before the frame is due.
    const qint64 now = m_clock.nsecsElapsed();
    if (m_frames.Change(now))
        return false;
    // The window's repaint manager posts no further request until this one
    // is handled, so later changes join the waiting frame.
    if (!m_due.isActive())
        m_due.start(int((m_frames.DueAt() - now + 999'999) / 1'000'000));
    return true;
}
