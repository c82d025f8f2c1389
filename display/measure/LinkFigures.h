#pragma once

#include <QtGlobal>

// What the link that feeds a chart is doing, for the measurement windows.
struct LinkFigures {
    double packetsPerSecond = 0; // over the last second
    double sampleRate = 0;       // packets per second over the last ten, steadier for a frequency axis
    double bitsPerByte = 10;  // start, data, parity and stop bits
    int packetBytes = 28;
    qint64 good = 0;
    qint64 discard = 0;

    double BitRate() const { return packetsPerSecond * packetBytes * bitsPerByte; }
};
