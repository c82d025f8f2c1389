#pragma once

#include "ComSettings.h"

// The one-word summary of the flow flags the setup dialog shows, and what
// picking a summary does to them. Only RTS control, CTS output flow and the
// two XON/XOFF flags count; DTR control and DSR output flow are never touched.
TFlowControl FlowControlOf(const TComFlowControl &flow);

// fcCustom leaves the flags as they are.
TComFlowControl WithFlowControl(TComFlowControl flow, TFlowControl summary);
