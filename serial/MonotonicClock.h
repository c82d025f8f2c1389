#pragma once

#include <QDeadlineTimer>
#include <QtGlobal>

// Now on the monotonic clock, in nanoseconds: the clock QElapsedTimer and
// QDeadlineTimer read, so a time stamped here compares with theirs.
inline qint64 MonotonicNs()
{
    return QDeadlineTimer::current(Qt::PreciseTimer).deadlineNSecs();
}
