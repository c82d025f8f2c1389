/*
 * Opens a file once and answers everything from that one descriptor. Opening records either an
 * errno or the kind and size, and reading later goes up to the recorded size. The constructors
 * report failure only through OpenError(), so IsRegular() is to be asked before ReadAll(). The
 * descriptor stays open until the destructor.
 */
#include "ReadOnlyFile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads go in steps of this size, so progress moves and a cancel is seen.
constexpr qint64 Step = 1 << 20;

} // namespace

ReadOnlyFile::Kind ReadOnlyFile::KindOf(unsigned mode)
{
    return S_ISREG(mode)                      ? Kind::Regular
           : S_ISDIR(mode)                    ? Kind::Directory
           : S_ISFIFO(mode)                   ? Kind::Fifo
           : S_ISCHR(mode) || S_ISBLK(mode) ? Kind::Device
           : S_ISSOCK(mode)                   ? Kind::Socket
                                              : Kind::Other;
}

ReadOnlyFile::ReadOnlyFile(const QString &fileName)
{
    open(AT_FDCWD, QFile::encodeName(fileName));
}

ReadOnlyFile::ReadOnlyFile(int dirFd, const QByteArray &name)
{
    open(dirFd, name);
}

ReadOnlyFile::~ReadOnlyFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void ReadOnlyFile::open(int dirFd, const QByteArray &name)
{
    m_fd = ::openat(dirFd, name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (m_fd < 0) {
        m_openError = errno;
        return;
    }
    struct stat info {};
    if (::fstat(m_fd, &info) != 0) {
        // The descriptor stays open here and the destructor closes it; the errno alone makes
        // IsRegular() false.
        m_openError = errno;
        return;
    }
    m_kind = KindOf(info.st_mode);
    m_size = m_kind == Kind::Regular ? qint64(info.st_size) : 0;
}

ReadOnlyFile::End ReadOnlyFile::ReadAll(QByteArray &text, const std::function<bool(qint64)> &goOn)
{
    // The buffer starts uninitialized, so each early return clears it rather than hand out bytes
    // that were never read.
    text = QByteArray(m_size, Qt::Uninitialized);
    qint64 done = 0;
    while (done < m_size) {
        if (goOn && !goOn(done)) {
            text.clear();
            return End::Stopped;
        }
        const ssize_t n = ::read(m_fd, text.data() + done, size_t(std::min(Step, m_size - done)));
        // A signal came before any byte did: done is unchanged, and goOn is asked again with the
        // same value.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // errno is saved before clear(), which could change it.
            m_readError = n < 0 ? errno : 0;
            text.clear();
            return n < 0 ? End::Failed : End::Shrank;
        }
        // A short read just moves the next step's start. With full reads, 2.5 MiB takes three
        // steps, with goOn seeing 0, 1048576 and 2097152.
        done += n;
    }
    return End::Whole;
}

QString ReadOnlyFile::KindName(Kind kind)
{
    switch (kind) {
    case Kind::Regular:
        return QStringLiteral("a regular file");
    case Kind::Directory:
        return QStringLiteral("a directory");
    case Kind::Fifo:
        return QStringLiteral("a FIFO (named pipe)");
    case Kind::Device:
        return QStringLiteral("a device");
    case Kind::Socket:
        return QStringLiteral("a socket");
    case Kind::Other:
        break;
    }
    return QStringLiteral("not a plain file");
}
