#pragma once

#include "Error.h"

// Error codes of the port layer, with the texts the user sees.
enum class ComErrorCode {
    OpenPort = 1,
    WriteFile = 2,
    ReadFile = 3,
    PurgeComm = 5,
    SetState = 7,
    SetTimeouts = 8,
    SetupComm = 9,
    ClearComm = 10,
    ModemStatus = 11,
    Registry = 23,
};

// A failure of the serial port. SystemCode is the operating system's error
// code of the failed call (errno here), or -1 when no system call failed.
class EComPort : public VarnelError {
public:
    EComPort(ComErrorCode code, int systemCode);

    ComErrorCode Code() const noexcept { return m_code; }
    int SystemCode() const noexcept { return m_systemCode; }

    static QString CodeText(ComErrorCode code);

private:
    ComErrorCode m_code;
    int m_systemCode;
};
