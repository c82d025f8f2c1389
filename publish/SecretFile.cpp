/*
 * Reads a small secret from a file, checking the opened descriptor before the first byte is read
 * and reporting a refusal through problem, not by throwing.
 */
#include "SecretFile.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

SecretFile ReadSecretFile(const QString &path)
{
    SecretFile r;
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang here, before the check for
    // a regular file could refuse it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        r.problem = SecretFile::Problem::CannotOpen;
        r.error = errno;
        return r;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        r.problem = SecretFile::Problem::NotRegular;
        return r;
    }
    if (st.st_mode & (S_IRGRP | S_IROTH)) {
        ::close(fd);
        r.problem = SecretFile::Problem::ReadableByOthers;
        r.mode = st.st_mode & 07777;
        return r;
    }
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) != 0;) {
        if (n < 0) {
            if (errno == EINTR)
                continue;
            r.problem = SecretFile::Problem::CannotOpen;
            r.error = errno;
            break;
        }
        r.secret.append(buf, n);
        if (r.secret.size() > 65535) // MQTT's limit for a password
            break;
    }
    ::close(fd);
    // At most one line end goes: "pw\r\n" gives "pw", while "pw\n\n" keeps one line feed.
    if (r.secret.endsWith('\n'))
        r.secret.chop(1);
    if (r.secret.endsWith('\r'))
        r.secret.chop(1);
    return r;
}
