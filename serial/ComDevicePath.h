#pragma once

#include <QString>

// The device a port name stands for. Every open goes through here, so a name
// that stands for something other than a system device is mapped in this one
// place.
// - A name with a slash is a device path (a relative one is taken from the
//   working directory).
// - On Linux and macOS any other name is the device of that name in /dev, as
//   QSerialPort reads it: "COM1" is /dev/COM1, "ttyUSB0" is /dev/ttyUSB0.
// - On Windows the name is the system's own ("COM3"); QSerialPort adds the
//   device prefix.
QString ComDevicePath(const QString &port);
