#pragma once

#include "ComEnums.h"

#include <QtGlobal>

// The grouped settings of a port, with the values in force at start-up.

struct TComParity {
    TParityBits Bits = TParityBits::prNone;
    bool Check = false;       // test received bytes for parity errors
    bool Replace = false;     // replace a byte received with an error by ReplaceChar
    char ReplaceChar = 0;
    friend bool operator==(const TComParity &, const TComParity &) = default;
};

struct TComFlowControl {
    bool OutCTSFlow = false;  // output held back by CTS
    bool OutDSRFlow = false;  // output held back by DSR
    TDTRFlowControl ControlDTR = TDTRFlowControl::dtrDisable;
    TRTSFlowControl ControlRTS = TRTSFlowControl::rtsDisable;
    bool XonXoffOut = false;
    bool XonXoffIn = false;
    bool DSRSensitivity = false;     // input gated by DSR
    bool TxContinueOnXoff = false;
    char XonChar = 17;
    char XoffChar = 19;
    friend bool operator==(const TComFlowControl &, const TComFlowControl &) = default;
};

struct TComBuffer {
    int InputSize = 1024;
    int OutputSize = 1024;
    friend bool operator==(const TComBuffer &, const TComBuffer &) = default;
};

// Milliseconds. A read interval of -1 makes a read return at once with what
// has arrived; a write may take WriteTotalConstant + WriteTotalMultiplier per byte.
struct TComTimeouts {
    int ReadInterval = -1;
    int ReadTotalMultiplier = 0;
    int ReadTotalConstant = 0;
    int WriteTotalMultiplier = 100;
    int WriteTotalConstant = 1000;
    friend bool operator==(const TComTimeouts &, const TComTimeouts &) = default;
};
