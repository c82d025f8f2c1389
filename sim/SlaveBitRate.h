#pragma once

#include <QtGlobal>

// The output bit rate set on the slave of the pseudo-terminal whose master is
// masterFd, any rate the kernel accepts, not just the named ones; -1 on error.
// Kept apart because the kernel's termios2 cannot share a file with <termios.h>.
qint64 SlaveBitRate(int masterFd);
