/*
 * Opens the folder once and keeps the descriptor only if the effective user owns the folder and
 * neither group nor others may write to it. After construction Fd() is open only when no check
 * failed; a refusal leaves it at -1 with the reason in m_refusal. The destructor closes a
 * descriptor that was kept.
 */
#include "StoreFolder.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

StoreFolder::StoreFolder(const QString &dir)
{
    m_fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0) {
        m_refusal = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    // The folder the user must mend: the one a symlink leads to.
    const QString real = QFileInfo(dir).canonicalFilePath();
    // Used only in the messages; the checks below go by the descriptor.
    const QString shown = real.isEmpty() ? dir : real;
    struct stat info {};
    if (::fstat(m_fd, &info) != 0) {
        m_refusal = QString::fromLocal8Bit(std::strerror(errno));
    } else if (info.st_uid != ::geteuid()) {
        m_refusal = QStringLiteral("The folder \"%1\" belongs to another user (uid %2): use a folder of "
                                   "your own, or make this one yours with chown")
                        .arg(shown).arg(info.st_uid);
    } else if (info.st_mode & (S_IWGRP | S_IWOTH)) {
        // Either write bit is enough: 0775 is refused for the group's, and is shown in octal as
        // "0775".
        m_refusal = QStringLiteral("Others can write to the folder \"%1\" (mode %2): remove their right "
                                   "with chmod go-w \"%1\"")
                        .arg(shown)
                        .arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'));
    }
    if (!m_refusal.isEmpty()) {
        ::close(m_fd);
        m_fd = -1;
    }
}

StoreFolder::~StoreFolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}
