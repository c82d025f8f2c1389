/*
 * Compares a file's size with the available memory first and the history room second, and words
 * the refusal for the first limit exceeded. The shorter overload fetches both amounts and passes
 * them to the longer one, which only compares. A size equal to a limit is accepted.
 */
#include "LoadRoom.h"

#include "PageArena.h"

#include <QFile>
#include <QLocale>

QString LoadRoomRefusal(qint64 fileSize, const PageArena &arena)
{
    return LoadRoomRefusal(fileSize, AvailableMemory(), arena.Room(), arena.Dir());
}

QString LoadRoomRefusal(qint64 fileSize, qint64 availableMemory, qint64 historyRoom,
                        const QString &historyDir)
{
    const QLocale c = QLocale::c();
    if (availableMemory >= 0 && fileSize > availableMemory)
        return QStringLiteral("The file holds %1, more than the %2 of memory available to load it")
            .arg(c.formattedDataSize(fileSize), c.formattedDataSize(availableMemory));
    if (historyRoom >= 0 && fileSize > historyRoom)
        return QStringLiteral("The file holds %1, more than the %2 of room left for the history in \"%3\"")
            .arg(c.formattedDataSize(fileSize), c.formattedDataSize(historyRoom), historyDir);
    return {};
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
        // The key with its colon is 13 characters; "MemAvailable:   8000 kB" leaves 8000, and
        // times 1024 that is 8192000 bytes.
        const qint64 kb = line.mid(13).trimmed().split(' ').value(0).toLongLong(&ok);
        return ok ? kb * 1024 : -1;
    }
    return -1;
}
