/*
 * Creates one output file and writes it through a raw descriptor, keeping count of the size
 * itself. Create or UseStandardOutput sets the descriptor and whether it is owned; Append, Sync
 * and Close then act on it. Close forgets the descriptor but keeps the path and size, so a caller
 * can still name the file after a failure.
 */
#include "LogFile.h"

#include "LogFileName.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A pipe or a terminal cannot be synced and says so; that is no failure.
int syncResult(int result)
{
    return result == 0 || errno == EINVAL || errno == EROFS ? 0 : errno;
}

} // namespace

LogFile::~LogFile()
{
    if (m_fd >= 0 && m_ownsFd)
        ::close(m_fd);
}

int LogFile::Create(const QString &stem, const QString &time, QStringView extension)
{
    Close();
    for (int n = 1;; ++n) {
        const QString path = QFileInfo(LogFileName(stem, time, n, extension)).absoluteFilePath();
        // O_EXCL: an existing name of any kind (a file, a FIFO, a link) is
        // never opened; the next suffix is tried instead.
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0) {
            // A taken name moves on to the next suffix, up to n = 10000; after that EEXIST goes
            // back to the caller.
            if (errno == EEXIST && n < 10000)
                continue;
            m_path = path;
            return errno;
        }
        struct stat st;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            m_path = path;
            return EINVAL;
        }
        m_fd = fd;
        m_ownsFd = true;
        m_path = path;
        m_size = 0;
        return 0;
    }
}

void LogFile::UseStandardOutput()
{
    Close();
    m_fd = STDOUT_FILENO;
    m_ownsFd = false;
    m_path = QStringLiteral("-");
    m_size = 0;
}

int LogFile::Append(const char *data, qsizetype n, bool wholeLines)
{
    if (m_fd < 0)
        return EBADF;
    qsizetype done = 0;
    while (done < n) {
        const ssize_t w = ::write(m_fd, data + done, std::size_t(n - done));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            const int code = w < 0 ? errno : ENOSPC; // a write of nothing: the device is full
            qsizetype keep = done;
            if (wholeLines) {
                // With 6 of the 8 bytes of a,1 LF b,2 LF written, keep falls from 6 to 4, just
                // past the first LF.
                while (keep > 0 && data[keep - 1] != '\n')
                    --keep;
                // ftruncate leaves the offset where it was, so without the seek a later write
                // would leave a gap of zeros.
                if (m_ownsFd && ::ftruncate(m_fd, m_size + keep) == 0)
                    ::lseek(m_fd, m_size + keep, SEEK_SET);
            }
            m_size += keep;
            return code;
        }
        done += w;
    }
    m_size += n;
    return 0;
}

int LogFile::Sync()
{
    return m_fd >= 0 ? syncResult(::fdatasync(m_fd)) : 0;
}

int LogFile::Close()
{
    if (m_fd < 0)
        return 0;
    int code = syncResult(::fsync(m_fd));
    // A sync error outranks a close error, and EINTR from close counts as closed.
    if (m_ownsFd && ::close(m_fd) != 0 && code == 0 && errno != EINTR)
        code = errno;
    m_fd = -1;
    return code;
}
