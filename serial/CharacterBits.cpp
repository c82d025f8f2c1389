/*
 * Adds up the bit times one byte takes; 8N1 gives 1 + 8 + 0 + 1 = 10.
 */
#include "CharacterBits.h"

double CharacterBits(TDataBits data, TParityBits parity, TStopBits stop)
{
    double bits = 1 + 5 + int(data);
    if (parity != TParityBits::prNone)
        bits += 1;
    bits += stop == TStopBits::sbOneStopBit ? 1 : stop == TStopBits::sbOne5StopBits ? 1.5 : 2;
    return bits;
}
