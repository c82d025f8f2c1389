#pragma once

#include "LogFileWriter.h"
#include "RotationRule.h"

#include <QByteArray>
#include <QDateTime>
#include <functional>

// One output's stream of units cut into files by a rotation rule: each file
// starts with the header, and the units after the headers, joined, are the
// stream. Units are gathered here and handed to the writer's thread in
// pieces; the owner calls Flush at least once a second.
class RotatingOutput {
public:
    using WallClock = std::function<QDateTime()>;

    // startNs is the stream's start on the packets' clock; wallClock names
    // the files.
    RotatingOutput(LogFileWriter::Target target, RotationRule rule, QByteArray header, qint64 startNs,
                   WallClock wallClock);

    void Append(const char *data, qsizetype n, qint64 timeNs);
    void Flush();
    // Flushes, then syncs and closes the file.
    void Stop();

    LogFileWriter &Writer() { return m_writer; }
    const LogFileWriter &Writer() const { return m_writer; }

private:
    void startFile(qint64 timeNs);

    LogFileWriter m_writer;
    const RotationRule m_rule;
    const QByteArray m_header;
    const WallClock m_wallClock;
    QByteArray m_pending;
    qint64 m_fileBytes = 0;
    qint64 m_fileStartNs = 0;
};
