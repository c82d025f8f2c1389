#pragma once

// A frame pacer's clock that the test moves by hand: pacing cases check
// frames against simulated time instead of sleeping on the wall clock.

#include "FramePacer.h"

#include <QCoreApplication>
#include <QPointer>
#include <utility>

class ManualFrameClock : public FramePacer::Clock {
public:
    explicit ManualFrameClock(FramePacer *pacer) : m_pacer(pacer) { pacer->SetClock(this); }
    ManualFrameClock() = default; // for a user that is handed it by the test
    ~ManualFrameClock() override
    {
        if (m_pacer)
            m_pacer->SetClock(nullptr);
    }
    ManualFrameClock(const ManualFrameClock &) = delete;
    ManualFrameClock &operator=(const ManualFrameClock &) = delete;

    qint64 NowNs() const override { return m_now; }
    void WakeAt(qint64 atNs, std::function<void()> wake) override
    {
        m_at = atNs;
        m_wake = std::move(wake);
    }
    bool Waiting() const override { return bool(m_wake); }
    void Cancel() override { m_wake = nullptr; }

    // Hands the window the update requests posted so far, then moves the time
    // on by ns and shows the waiting frame once it is due.
    void Advance(qint64 ns)
    {
        QCoreApplication::sendPostedEvents();
        m_now += ns;
        if (m_wake && m_now >= m_at) {
            auto wake = std::move(m_wake);
            m_wake = nullptr;
            wake();
        }
    }
    static constexpr qint64 Ms = 1'000'000;

private:
    QPointer<FramePacer> m_pacer;
    qint64 m_now = 0;
    qint64 m_at = 0;
    std::function<void()> m_wake;
};
