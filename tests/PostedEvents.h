#pragma once

// A barrier for "nothing more happened" checks: instead of sleeping, the test
// waits until a call posted now has run, and with it everything posted before
// (queued signals, zero timers, queued error boxes).

#include <QCoreApplication>
#include <QTest>
#include <memory>

inline bool DeliverPostedEvents(int timeoutMs = 10000)
{
    auto reached = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(QCoreApplication::instance(), [reached] { *reached = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([reached] { return *reached; }, timeoutMs);
}
