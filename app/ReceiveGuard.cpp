/*
 * Turns failures into error boxes that open later from the event loop: exceptions are mapped to a
 * message, then handed to Report(), which posts a zero timer and lets one box through at a time.
 */
#include "ReceiveGuard.h"

#include "Error.h"
#include "HandlerGuard.h"

#include <QCoreApplication>
#include <QTimer>
#include <exception>
#include <new>

namespace {

bool g_pending = false;

} // namespace

void ReceiveGuard::Report(const QString &message, const QString &details)
{
    if (g_pending || !QCoreApplication::instance())
        return;
    g_pending = true;
    QTimer::singleShot(0, QCoreApplication::instance(), [message, details] {
        HandlerGuard::ShowError(message, details);
        // Cleared only once ShowError() returns, so reports made until then are dropped.
        g_pending = false;
    });
}

void ReceiveGuard::ReportLinkLoss(const QString &message, const QString &details)
{
    if (!QCoreApplication::instance())
        return;
    QTimer::singleShot(0, QCoreApplication::instance(),
                       [message, details] { HandlerGuard::ShowError(message, details); });
}

void ReceiveGuard::ReportCurrentException() noexcept
{
    // std::bad_alloc derives from std::exception, so its catch must come first.
    try {
        throw;
    } catch (const VarnelError &e) {
        Report(e.Message(), e.Details());
    } catch (const std::bad_alloc &) {
        Report(QStringLiteral("Out of memory"));
    } catch (const std::exception &e) {
        Report(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        Report(QStringLiteral("Unknown error"));
    }
}

void ReceiveGuard::Report(std::exception_ptr error) noexcept
{
    if (!error)
        return;
    try {
        std::rethrow_exception(error);
    } catch (...) {
        // The rethrow makes it the current exception, as the call needs.
        ReportCurrentException();
    }
}
