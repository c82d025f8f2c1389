#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs `work` in a child process that has dropped to `uid` (and its group),
// and returns the text it gave back, or "cannot drop privileges" when the
// child could not become that user. For tests that run as root and must see
// what an ordinary user would.
inline QString RunAsUser(uid_t uid, const std::function<QByteArray()> &work)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return QStringLiteral("no pipe");
    const pid_t child = ::fork();
    if (child < 0)
        return QStringLiteral("no child");
    if (child == 0) {
        ::close(pipeFds[0]);
        QByteArray result = "cannot drop privileges";
        if (::setgroups(0, nullptr) == 0 && ::setgid(uid) == 0 && ::setuid(uid) == 0)
            result = work();
        [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], result.constData(), size_t(result.size()));
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    QByteArray result;
    char buf[256];
    for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;)
        result.append(buf, n);
    ::close(pipeFds[0]);
    ::waitpid(child, nullptr, 0);
    return QString::fromUtf8(result);
}
