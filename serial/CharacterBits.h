#pragma once

#include "ComEnums.h"

// Bits on the line for one byte: the start bit, the data bits, a parity bit
// unless there is none, and the stop bits (1.5 counts as one and a half).
double CharacterBits(TDataBits data, TParityBits parity, TStopBits stop);
