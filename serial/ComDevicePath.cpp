/*
 * Maps a port name to a device path without checking that the device exists.
 */
#include "ComDevicePath.h"

#include <QFileInfo>

QString ComDevicePath(const QString &port)
{
    if (port.contains(QLatin1Char('/')))
        return QFileInfo(port).absoluteFilePath();
#ifdef Q_OS_WIN
    return port;
#else
    return QStringLiteral("/dev/") + port;
#endif
}
