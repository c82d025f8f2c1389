#pragma once

#include <QStringList>

// The names of the system's serial ports, as the setup dialog lists them,
// sorted by SortPortNames. Throws EComPort code 23 with the system's "not
// found" code when there are none: QSerialPortInfo reports no listing error
// of its own, so an empty list is the one failure it shows.
QStringList EnumComPorts();

// Sorted as text without regard to case under the user's locale: COM1,
// COM10, COM2. Names equal but for case keep their order.
QStringList SortPortNames(QStringList names);
