/*
 * Locates, creates and lists the user's directory of port symlinks; an empty path, meaning no
 * directory, yields an empty result in all three functions.
 */
#include "VirtualPorts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <sys/stat.h>

QString VirtualPortDir()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QString() : runtime + QStringLiteral("/varnel-ports");
}

QString MakeVirtualPortDir()
{
    const QString dir = VirtualPortDir();
    if (dir.isEmpty())
        return {};
    // mkdir makes a single level, so the runtime directory must already exist; testing first keeps
    // an existing directory from counting as a failure.
    if (!QFileInfo(dir).isDir() && ::mkdir(QFile::encodeName(dir).constData(), 0700) != 0)
        return {};
    return QFileInfo(dir).isDir() ? dir : QString();
}

QStringList VirtualPorts(const QString &dir)
{
    QStringList ports;
    // QDir would take an empty path as the current directory.
    if (dir.isEmpty())
        return ports;
    // QDir::System is needed because links to devices do not count as regular files.
    const QFileInfoList entries = QDir(dir).entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot,
                                                          QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (!entry.isSymLink())
            continue;
        struct stat target{};
        // stat follows the link: only a live character device counts.
        if (::stat(QFile::encodeName(entry.absoluteFilePath()).constData(), &target) == 0
            && S_ISCHR(target.st_mode))
            ports << entry.absoluteFilePath();
    }
    return ports;
}
