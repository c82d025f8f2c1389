#pragma once

#include <QSerialPort>

// The operating system's error code that goes into a port error's message.
//
// QSerialPort reports a kind of error, not the code of the failed call. The
// port records the system's last error (errno; GetLastError on Windows) at
// the moment QSerialPort signals the failure. That code is used when it is
// one QSerialPort files under the reported kind; otherwise the failure came
// from one of Qt's own checks (its lock file, a setting it refuses) or the
// code was stale, and the nearest system code for the kind stands in.
int SerialSystemCode(QSerialPort::SerialPortError kind, int recordedCode);

// The system's last error code, as SerialSystemCode expects it, and its reset.
int LastSystemCode();
void ClearSystemCode();

// The code of a failed read or write on the open descriptor, from calls of
// its own: QSerialPort's read of a hung-up line finds the end and sets no
// code, so the system's last error is then whatever an earlier call on this
// thread left (the event loop's non-blocking reads leave EAGAIN). 0 when the
// descriptor shows nothing wrong.
int TransferFailureCode(qintptr handle);

// Codes for failures the port detects itself.
int BadHandleSystemCode();   // a write on a closed port: EBADF / ERROR_INVALID_HANDLE
int TimedOutSystemCode();    // a write that did not end in time: ETIMEDOUT / ERROR_TIMEOUT
int InvalidSystemCode();     // a line setting the device cannot take: EINVAL / ERROR_INVALID_PARAMETER
