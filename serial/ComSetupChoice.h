#pragma once

#include "ComEnums.h"

#include <QString>

class TComPort;

// The bit rates the setup dialog takes for CustomBaudRate.
inline constexpr qint32 MinCustomBaudRate = 50;
inline constexpr qint32 MaxCustomBaudRate = 12'000'000;

// What the setup dialog's rows hold: plain values that the dialog's owner
// applies to the port.
struct ComSetupChoice {
    QString Port; // empty: no port picked, the port keeps its name
    TBaudRate BaudRate = TBaudRate::br115200;
    TDataBits DataBits = TDataBits::dbEight;
    TStopBits StopBits = TStopBits::sbOneStopBit;
    TParityBits Parity = TParityBits::prNone;
    TFlowControl FlowControl = TFlowControl::fcNone;
    qint32 CustomBaudRate = 9600; // the rate "Custom" stands for
    friend bool operator==(const ComSetupChoice &, const ComSetupChoice &) = default;
};

// The port's current values, the flow flags as their summary.
ComSetupChoice SetupChoiceOf(const TComPort &port);

// Applies the choices in one settings batch, in the order of the lists: Port
// (a new name re-opens an open port at once), Baud rate, Data bits, Stop
// bits, Parity (the parity bits only) and Flow control (see
// WithFlowControl), then CustomBaudRate. The batch is ended also when a choice fails; the choices
// after it are then not applied and the first error is raised.
void ApplySetupChoice(TComPort &port, const ComSetupChoice &choice);
