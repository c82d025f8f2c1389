#pragma once

#include <QString>
#include <exception>

// The receive path runs inside the port's notifications, where no box may
// open (its event loop would deliver the next bytes into a half-done pass).
// Failures there are shown from the event loop instead, through the same
// error box as the handlers'. While one box waits or shows, further reports
// are dropped: a fault that repeats with every packet is shown once.
namespace ReceiveGuard {

void Report(const QString &message, const QString &details = {});

// The loss of the link: shown even while another report's box waits or
// shows. The port has closed with it, so it comes at most once per opening.
void ReportLinkLoss(const QString &message, const QString &details);

// Reports the exception being handled; call only inside a catch block.
void ReportCurrentException() noexcept;

// Reports what a packet handler raised (null: nothing).
void Report(std::exception_ptr error) noexcept;

// Runs f; what it throws is reported and goes no further, so the packets
// after it still flow.
template <typename F>
void Run(F &&f) noexcept
{
    try {
        f();
    } catch (...) {
        ReportCurrentException();
    }
}

} // namespace ReceiveGuard
