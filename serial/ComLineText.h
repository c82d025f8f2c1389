#pragma once

#include "ComEnums.h"
#include "ComSettings.h"

#include <QString>

class TComPort;

// The line in the usual short form: "115200 8N1", "9600 7E2", "57600 8N1.5";
// ", flow control Hardware" (or Software, Custom) follows when there is some.
QString LineText(qint32 rate, TDataBits dataBits, TParityBits parity, TStopBits stopBits,
                 const TComFlowControl &flow = {});

// The device a port name stands for, as the user reads it: "/dev/COM1", for
// a published link ".../sim0 → /dev/pts/3", or for one of builtIn, a name
// whose device the program runs itself, "built-in device".
QString DeviceText(const QString &port, const QStringList &builtIn = {});

// The port, the device it stands for and its line, for the user to check what
// "Open" will open: "COM1 → /dev/COM1, 115200 8N1"; a device path
// stands for itself: "/dev/ttyUSB0, 115200 8N1".
QString PortText(const TComPort &port);
