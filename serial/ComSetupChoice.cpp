/*
 * Carries settings between a port and the plain values of the setup dialog. SetupChoiceOf
 * condenses the flow flags to a summary, and ApplySetupChoice expands it again inside one
 * BeginUpdate/EndUpdate pair.
 */
#include "ComSetupChoice.h"

#include "Error.h"
#include "FlowControlSummary.h"
#include "TComPort.h"

ComSetupChoice SetupChoiceOf(const TComPort &port)
{
    ComSetupChoice choice;
    choice.Port = port.Port();
    choice.BaudRate = port.BaudRate();
    choice.DataBits = port.DataBits();
    choice.StopBits = port.StopBits();
    choice.Parity = port.Parity().Bits;
    choice.FlowControl = FlowControlOf(port.FlowControl());
    choice.CustomBaudRate = port.CustomBaudRate();
    return choice;
}

void ApplySetupChoice(TComPort &port, const ComSetupChoice &choice)
{
    port.BeginUpdate();
    try {
        if (!choice.Port.isEmpty())
            port.SetPort(choice.Port);
        port.SetBaudRate(choice.BaudRate);
        port.SetDataBits(choice.DataBits);
        port.SetStopBits(choice.StopBits);
        // Start from the port's own parity so that Check, Replace and ReplaceChar survive the
        // change.
        TComParity parity = port.Parity();
        parity.Bits = choice.Parity;
        port.SetParity(parity);
        port.SetFlowControl(WithFlowControl(port.FlowControl(), choice.FlowControl));
        port.SetCustomBaudRate(choice.CustomBaudRate);
    } catch (...) {
        // EndUpdate may raise an error of its own; caught here, it cannot take the place of the
        // one that throw passes on.
        try {
            port.EndUpdate();
        } catch (const VarnelError &) {
            // The first failure is the one reported.
        }
        throw;
    }
    port.EndUpdate();
}
