#include "VirtualPorts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder only this user can reach: a real directory (not a link), the
// user's own, closed to others.
bool privateDir(const QString &path)
{
    struct stat st{};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode)
           && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// $XDG_RUNTIME_DIR where the session provides it. Without one (a shell
// with no desktop session), the folder that Qt itself falls back to,
// <temp>/runtime-<user>, made if missing, so that programs built either way
// agree. Qt's own lookup says so on the console every time it is asked.
QString runtimeDir()
{
    const QString session = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!session.isEmpty() && privateDir(session))
        return session;
    const QByteArray user = qgetenv("USER").isEmpty() ? QByteArray::number(::geteuid()) : qgetenv("USER");
    const QString fallback = QDir::tempPath() + QStringLiteral("/runtime-") + QString::fromLocal8Bit(user);
    ::mkdir(QFile::encodeName(fallback).constData(), 0700); // fails harmlessly where it exists
    return privateDir(fallback) ? fallback : QString();
}

} // namespace

QString VirtualPortDir()
{
    // Looked up once: the port list asks for it every second while the
    // setup dialog is open.
    static const QString dir = [] {
        const QString runtime = runtimeDir();
        return runtime.isEmpty() ? QString() : runtime + QStringLiteral("/varnel-ports");
    }();
    return dir;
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
