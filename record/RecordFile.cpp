/*
 * Writes through one descriptor, opened in the constructor and held until Close or the destructor.
 * Only the constructor throws; Append, Sync and Close return the failure as text. Append also
 * keeps the byte count that other threads read and that tells it where to cut after a failed
 * write.
 */
#include "RecordFile.h"

#include "Error.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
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

} // namespace

RecordFile::RecordFile(const QString &fileName) : m_name(QFileInfo(fileName).absoluteFilePath())
{
    const QByteArray native = QFile::encodeName(m_name);
    m_fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (m_fd < 0)
        throw VarnelError(QStringLiteral("Cannot create file \"%1\". %2").arg(m_name, systemText(errno)));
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

QString RecordFile::Append(const char *data, qsizetype n, bool wholeLines)
{
    if (m_fd < 0)
        return failure(EBADF);
    qsizetype done = 0;
    // The system may take only part of the bytes, so the loop goes on from done; an interrupted
    // call wrote nothing and is repeated.
    while (done < n) {
        const ssize_t w = ::write(m_fd, data + done, std::size_t(n - done));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            const int code = w < 0 ? errno : ENOSPC; // a write of nothing: the device is full
            if (wholeLines) {
                // Keep the complete lines of what got through, drop the rest.
                qsizetype keep = done;
                while (keep > 0 && data[keep - 1] != '\n')
                    --keep;
                // With wholeLines the count has not moved during this call, so Size() is still the
                // length before it. If 6 bytes of "1,2\n3,4\n" got through, keep falls to 4 and
                // the second line's start is cut off.
                const qint64 end = Size() + keep;
                if (::ftruncate(m_fd, end) == 0) {
                    m_size.store(end, std::memory_order_relaxed);
                    ::lseek(m_fd, end, SEEK_SET);
                }
            } else {
                m_size.fetch_add(done, std::memory_order_relaxed);
            }
            return failure(code);
        }
        done += w;
        if (!wholeLines)
            m_size.fetch_add(w, std::memory_order_relaxed);
    }
    if (wholeLines)
        m_size.fetch_add(n, std::memory_order_relaxed);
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
