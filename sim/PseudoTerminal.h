#pragma once

#include <QString>

// A pseudo-terminal pair standing in for a serial device: this side keeps the
// master, a serial port opens the slave by its path. The slave is set to raw
// mode before anyone opens it, so every byte passes unchanged, and then closed
// here: the master then sees whether some reader has the device open.
class PseudoTerminal {
public:
    // Throws EComPort "Unable to open com port" with errno when no pair can be had.
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    // Non-blocking, close-on-exec.
    int MasterFd() const { return m_master; }
    const QString &SlavePath() const { return m_slavePath; }

    // Whether the slave is open somewhere.
    bool ReaderPresent() const;
    // The bit rate the reader last put on the slave (38400 until it sets one).
    qint64 LineBitRate() const;

private:
    int m_master = -1;
    QString m_slavePath;
};
