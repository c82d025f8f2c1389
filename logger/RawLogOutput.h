#pragma once

#include "RotatingOutput.h"

#include <QByteArrayView>

// varnel-log's --raw output: every byte the port read, in order, noise and
// discards included. A rotation falls between two reads.
class RawLogOutput {
public:
    // name is a stem (a trailing ".bin" is dropped); startNs the run's start
    // on the reads' clock.
    RawLogOutput(const QString &name, qint64 startNs, RotationRule rotation,
                 RotatingOutput::WallClock wallClock = [] { return QDateTime::currentDateTime(); });

    void AddBytes(QByteArrayView bytes, qint64 readTimeNs)
    {
        m_output.Append(bytes.data(), bytes.size(), readTimeNs);
    }
    void Flush() { m_output.Flush(); }
    void Stop() { m_output.Stop(); }

    LogFileWriter &Writer() { return m_output.Writer(); }

private:
    RotatingOutput m_output;
};
