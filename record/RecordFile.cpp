#include "RecordFile.h"

#include "Error.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// A pipe or a terminal cannot be synced and says so; that is no failure.
bool syncFailed(int result)
{
    return result != 0 && errno != EINVAL && errno != EROFS;
}

RecordTargetKind kindOf(mode_t mode)
{
    return S_ISREG(mode)                    ? RecordTargetKind::Regular
         : S_ISFIFO(mode)                   ? RecordTargetKind::Fifo
         : S_ISDIR(mode)                    ? RecordTargetKind::Folder
         : S_ISCHR(mode) || S_ISBLK(mode) ? RecordTargetKind::Device
                                            : RecordTargetKind::Socket;
}

} // namespace

RecordFile::RecordFile(const QString &fileName) : m_name(QFileInfo(fileName).absoluteFilePath())
{
    const QByteArray native = QFile::encodeName(m_name);
    auto refuse = [this](RecordTargetKind kind) { throw RecordTargetRefused{m_name, kind}; };
    // Looked at before it is opened: opening a device can do things (a
    // serial port raises its lines), and opening a FIFO can wait.
    struct stat info;
    if (::stat(native.constData(), &info) == 0) {
        m_kind = kindOf(info.st_mode);
        if (m_kind != RecordTargetKind::Regular && m_kind != RecordTargetKind::Fifo)
            refuse(m_kind);
    } else if (errno == ELOOP) {
        refuse(RecordTargetKind::SymlinkLoop);
    }
    // Without blocking: a FIFO nobody reads fails with ENXIO at once. O_TRUNC
    // does nothing to a FIFO.
    m_fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (m_fd < 0) {
        const int code = errno;
        if (code == ENXIO)
            refuse(RecordTargetKind::FifoWithoutReader);
        if (code == ELOOP)
            refuse(RecordTargetKind::SymlinkLoop);
        if (code == EISDIR)
            refuse(RecordTargetKind::Folder);
        throw VarnelError(QStringLiteral("Cannot create file \"%1\". %2").arg(m_name, systemText(code)));
    }
    // What was opened, in case the path changed since it was looked at.
    if (::fstat(m_fd, &info) == 0)
        m_kind = kindOf(info.st_mode);
    if (m_kind != RecordTargetKind::Regular && m_kind != RecordTargetKind::Fifo) {
        ::close(m_fd);
        m_fd = -1;
        refuse(m_kind);
    }
}

RecordFile::~RecordFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QString RecordFile::failure(int code) const
{
    return QStringLiteral("Cannot write file \"%1\". %2").arg(m_name, systemText(code));
}

QString RecordFile::Append(const char *data, qsizetype n, Cut cut, const Wait &wait)
{
    if (m_fd < 0)
        return failure(EBADF);
    const qint64 start = Size();
    qsizetype done = 0;
    while (done < n) {
        const ssize_t w = ::write(m_fd, data + done, std::size_t(n - done));
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (wait && wait())
                continue;
            return {};
        }
        if (w <= 0) {
            const int code = w < 0 ? errno : ENOSPC; // a write of nothing: the device is full
            if (m_kind == RecordTargetKind::Regular) {
                // Drop what got through of this piece, or all but its
                // complete lines.
                qsizetype keep = 0;
                if (cut == Cut::LastLine) {
                    keep = done;
                    while (keep > 0 && data[keep - 1] != '\n')
                        --keep;
                }
                if (::ftruncate(m_fd, start + keep) == 0) {
                    m_size.store(start + keep, std::memory_order_relaxed);
                    ::lseek(m_fd, start + keep, SEEK_SET);
                }
            }
            return failure(code);
        }
        done += w;
        m_size.fetch_add(w, std::memory_order_relaxed);
    }
    return {};
}

QString RecordFile::Sync()
{
    if (m_fd >= 0 && syncFailed(::fdatasync(m_fd)))
        return failure(errno);
    return {};
}

QString RecordFile::Close()
{
    if (m_fd < 0)
        return {};
    QString message;
    if (syncFailed(::fsync(m_fd)))
        message = failure(errno);
    // The first failure is the one reported, so a sync error is not replaced by one from close.
    if (::close(m_fd) != 0 && message.isEmpty() && errno != EINTR)
        message = failure(errno);
    // Makes a second Close return success, Append fail with EBADF, and the destructor leave the
    // descriptor alone.
    m_fd = -1;
    return message;
}
