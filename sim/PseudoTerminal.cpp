/*
 * Opens a pseudo-terminal pair, keeps the master and asks about the slave through it; a
 * constructor that fails midway closes what it opened before throwing.
 */
#include "PseudoTerminal.h"

#include "EComPort.h"
#include "SlaveBitRate.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

PseudoTerminal::PseudoTerminal()
{
    int slave = -1;
    char name[128] = {};
    if (::openpty(&m_master, &slave, name, nullptr, nullptr) != 0)
        throw EComPort(ComErrorCode::OpenPort, errno);

    termios tio{};
    // Keeps the failed step's errno, which the close calls below could overwrite.
    int failure = 0;
    if (::tcgetattr(slave, &tio) == 0) {
        ::cfmakeraw(&tio);
        if (::tcsetattr(slave, TCSANOW, &tio) != 0)
            failure = errno;
    } else {
        failure = errno;
    }
    ::close(slave);
    const int flags = ::fcntl(m_master, F_GETFL);
    if (!failure && (flags < 0 || ::fcntl(m_master, F_SETFL, flags | O_NONBLOCK) != 0
                     || ::fcntl(m_master, F_SETFD, FD_CLOEXEC) != 0))
        failure = errno;
    // A constructor that throws gets no destructor call, so the master is closed here.
    if (failure) {
        ::close(m_master);
        throw EComPort(ComErrorCode::OpenPort, failure);
    }
    m_slavePath = QString::fromLocal8Bit(name);
}

PseudoTerminal::~PseudoTerminal()
{
    if (m_master >= 0)
        ::close(m_master);
}

bool PseudoTerminal::ReaderPresent() const
{
    // POLLHUP is reported without being asked for; the zero timeout returns at once.
    pollfd p{m_master, POLLOUT, 0};
    return ::poll(&p, 1, 0) >= 0 && !(p.revents & POLLHUP);
}

qint64 PseudoTerminal::LineBitRate() const
{
    return SlaveBitRate(m_master);
}
