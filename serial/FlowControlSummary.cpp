/*
 * Translates between the detailed flow-control flags and the four-way summary. Both directions use
 * the same four fields: ControlRTS, OutCTSFlow, XonXoffOut and XonXoffIn. Applying a summary other
 * than Custom and reading it back therefore gives the same summary.
 */
#include "FlowControlSummary.h"

TFlowControl FlowControlOf(const TComFlowControl &flow)
{
    const bool rtsHandshake = flow.ControlRTS == TRTSFlowControl::rtsHandshake;
    const bool rtsDisable = flow.ControlRTS == TRTSFlowControl::rtsDisable;
    const bool xonBoth = flow.XonXoffOut && flow.XonXoffIn;
    const bool xonNone = !flow.XonXoffOut && !flow.XonXoffIn;
    if (rtsHandshake && flow.OutCTSFlow && xonNone)
        return TFlowControl::fcHardware;
    if (rtsDisable && !flow.OutCTSFlow && xonBoth)
        return TFlowControl::fcSoftware;
    if (rtsDisable && !flow.OutCTSFlow && xonNone)
        return TFlowControl::fcNone;
    // Any other mix ends here, such as XON/XOFF in one direction only, or RTS held at rtsEnable.
    return TFlowControl::fcCustom;
}

// flow is a copy, so DTR, DSR and the XON/XOFF characters come back as the caller passed them.
TComFlowControl WithFlowControl(TComFlowControl flow, TFlowControl summary)
{
    switch (summary) {
    case TFlowControl::fcHardware:
        flow.ControlRTS = TRTSFlowControl::rtsHandshake;
        flow.OutCTSFlow = true;
        flow.XonXoffOut = flow.XonXoffIn = false;
        break;
    case TFlowControl::fcSoftware:
        flow.ControlRTS = TRTSFlowControl::rtsDisable;
        flow.OutCTSFlow = false;
        flow.XonXoffOut = flow.XonXoffIn = true;
        break;
    case TFlowControl::fcNone:
        flow.ControlRTS = TRTSFlowControl::rtsDisable;
        flow.OutCTSFlow = false;
        flow.XonXoffOut = flow.XonXoffIn = false;
        break;
    // Custom names no particular flags, so the existing ones stay.
    case TFlowControl::fcCustom:
        break;
    }
    return flow;
}
