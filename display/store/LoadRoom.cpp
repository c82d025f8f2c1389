#include "LoadRoom.h"

#include <QFile>
#include <QLocale>

QString LoadRoomRefusal(qint64 fileSize)
{
    return LoadRoomRefusal(fileSize, AvailableMemory());
}

QString LoadRoomRefusal(qint64 fileSize, qint64 availableMemory)
{
    if (availableMemory < 0 || fileSize <= availableMemory)
        return {};
    const QLocale c = QLocale::c();
    return QStringLiteral("The file holds %1, more than the %2 of memory available to load it")
        .arg(c.formattedDataSize(fileSize), c.formattedDataSize(availableMemory));
}

qint64 AvailableMemory()
{
    // /proc files report no size: read it line by line.
    QFile info(QStringLiteral("/proc/meminfo"));
    if (!info.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    for (QByteArray line; !(line = info.readLine(256)).isEmpty();) {
        if (!line.startsWith("MemAvailable:"))
            continue;
        bool ok = false;
        const qint64 kb = line.mid(13).trimmed().split(' ').value(0).toLongLong(&ok);
        return ok ? kb * 1024 : -1;
    }
    return -1;
}
