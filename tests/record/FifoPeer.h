#pragma once

// A FIFO in a test's folder and the program at its other end: the test opens
// it for reading (or leaves it without a reader) and reads from it when it
// chooses, so a recording's target can be held full or drained.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

class FifoPeer {
public:
    explicit FifoPeer(const QString &path) : m_path(path)
    {
        m_made = ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    }
    ~FifoPeer() { Close(); }
    FifoPeer(const FifoPeer &) = delete;
    FifoPeer &operator=(const FifoPeer &) = delete;

    bool Made() const { return m_made; }
    const QString &Path() const { return m_path; }

    // Opens the reading end, without waiting for a writer.
    bool OpenReader()
    {
        m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        return m_fd >= 0;
    }
    void Close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    // Reads up to max bytes of what is there now; sets AtEnd when the writer
    // has closed its end and everything was read.
    QByteArray Read(qsizetype max = 1 << 30)
    {
        QByteArray got;
        char buf[65536];
        while (got.size() < max) {
            const ssize_t n = ::read(m_fd, buf, std::size_t(std::min<qsizetype>(sizeof buf, max - got.size())));
            if (n == 0)
                m_atEnd = true;
            if (n <= 0)
                break;
            got.append(buf, n);
        }
        return got;
    }
    bool AtEnd() const { return m_atEnd; }

    // Bytes waiting in the pipe, and what it holds at most.
    int Buffered() const
    {
        int n = 0;
        ::ioctl(m_fd, FIONREAD, &n);
        return n;
    }
    int Capacity() const { return ::fcntl(m_fd, F_GETPIPE_SZ); }
    // A writer finds no room: every page of the pipe holds bytes. Asked of
    // an end of the test's own, as the recorder's writer asks it.
    bool Full() const
    {
        const int w = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        pollfd p{w, POLLOUT, 0};
        const bool full = w >= 0 && ::poll(&p, 1, 0) == 0;
        if (w >= 0)
            ::close(w);
        return full;
    }

private:
    QString m_path;
    bool m_made = false;
    int m_fd = -1;
    bool m_atEnd = false;
};
