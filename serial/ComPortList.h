#pragma once

#include <QStringList>

// The names of the system's serial ports and the paths of the virtual ones
// published in VirtualPortDir(), as the setup dialog lists them, sorted by
// SortPortNames; empty on a machine without any, which is no
// failure since the dialog always offers the simulated board as well.
// QSerialPortInfo reports no listing error of its own, so nothing here raises
// code 23.
QStringList EnumComPorts();

// Sorted as text without regard to case under the user's locale: COM1,
// COM10, COM2. Names equal but for case keep their order.
QStringList SortPortNames(QStringList names);
