#pragma once

// A pseudo-terminal pair for serial tests: the port under test opens the
// slave's path, the test plays the device on the master.

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QTest>
#include <cerrno>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

class PtyPair {
public:
    PtyPair()
    {
        char name[256] = {};
        if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) {
            m_master = m_slave = -1;
            return;
        }
        m_path = QString::fromLocal8Bit(name);
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
        // Raw on both sides, so bytes pass unchanged.
        termios t{};
        ::tcgetattr(m_slave, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(m_slave, TCSANOW, &t);
    }
    ~PtyPair()
    {
        CloseMaster();
        if (m_slave >= 0)
            ::close(m_slave);
    }
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    bool IsValid() const { return m_master >= 0; }
    QString SlavePath() const { return m_path; }
    int Master() const { return m_master; }
    // The test's own descriptor of the slave, for tcgetattr.
    int Slave() const { return m_slave; }

    bool Send(const QByteArray &bytes) const
    {
        return ::write(m_master, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }

    // Everything the port has sent so far.
    QByteArray Drain() const
    {
        QByteArray all;
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(m_master, buf, sizeof buf);
            if (n <= 0)
                break;
            all.append(buf, n);
        }
        return all;
    }

    // Reads until `count` bytes came or `ms` passed, running the event loop.
    QByteArray Receive(qsizetype count, int ms = 2000) const
    {
        QByteArray all;
        QElapsedTimer timer;
        timer.start();
        while (all.size() < count && timer.elapsed() < ms) {
            all += Drain();
            if (all.size() < count)
                QTest::qWait(5);
        }
        return all;
    }

    termios SlaveTermios() const
    {
        termios t{};
        ::tcgetattr(m_slave, &t);
        return t;
    }

    // The device goes away: the port sees a hang-up.
    void CloseMaster()
    {
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_path;
};
