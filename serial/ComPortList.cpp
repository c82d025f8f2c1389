/*
 * Gathers the system's port names and the virtual ports into one list, then sorts them together.
 */
#include "ComPortList.h"

#include "VirtualPorts.h"

#include <QCollator>
#include <QSerialPortInfo>
#include <algorithm>

QStringList EnumComPorts()
{
    QStringList names;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        names << info.portName();
    names << VirtualPorts();
    return SortPortNames(std::move(names));
}

QStringList SortPortNames(QStringList names)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(false);
    // The stable sort leaves names that compare equal, such as "com1" and "COM1", in the order
    // they were gathered.
    std::stable_sort(names.begin(), names.end(), [&](const QString &a, const QString &b) {
        return collator.compare(a, b) < 0;
    });
    return names;
}
