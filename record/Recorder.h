#pragma once

#include "ChannelUnit.h"
#include "DecodedPacket.h"
#include "RecordFormat.h"
#include "RecordQueue.h"
#include "RecordTarget.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// Records packets (CSV) or the port's bytes (raw) to a file or a FIFO. The
// receiving thread only copies what it is given into a bounded queue; a writer
// thread of the recording's own formats it, writes it in bounded pieces, and
// syncs the file at least once a second, so a crash or a power cut loses at
// most the last second.
//
// A write error, or a target so slow that the queue fills, ends the
// recording: a regular CSV file keeps every complete line, a raw one every
// whole piece, the target is synced and closed, and Failed reports the one
// message once, on the recorder's thread. A FIFO is never waited for once the
// recording ends: what it takes at once is written, the rest dropped, so
// ending returns at once whatever its reader does.
class Recorder : public QObject {
    Q_OBJECT
public:
    // What a recording is told at its start.
    struct Options {
        QString fileName;
        RecordFormat format = RecordFormat::Csv;
        QStringList titles;       // the CSV header's channel titles
        // Each channel's unit (none: volts), fixed for the whole recording:
        // the header says it and every line is written in it, so a unit
        // changed while the recording runs applies from the next recording.
        QList<ChannelUnit> units;
        qint64 startNs = 0;       // monotonic clock when the recording began
        qsizetype queueBytes = RecordQueue::DefaultCapacity;
        // Monotonic nanoseconds, read on the writer's thread for the
        // second's sync and the stall report; the system's clock if empty.
        std::function<qint64()> clockNs;
    };

    // The most the writer hands the system in one write of a raw recording;
    // a failed write is cut back to the last whole one.
    static constexpr qsizetype RawPieceBytes = 64 * 1024;
    // How long a target may take nothing before TargetStalled.
    static constexpr qint64 StallNs = 5'000'000'000;

    explicit Recorder(QObject *parent = nullptr);
    ~Recorder() override; // stops a running recording, syncing its file

    // Creates the file and starts writing; throws RecordTargetRefused for a
    // path that is not a regular file or a FIFO that a program reads,
    // VarnelError when the file cannot be created or its header written.
    // Stops a recording under way.
    void Start(const Options &options);
    // Ends the recording: what was queued is written, the file is synced and
    // closed. Throws VarnelError if that fails. Nothing when not recording.
    void Stop();

    bool Recording() const { return m_session != nullptr; }
    qint64 StartNs() const;
    // Bytes in the file so far.
    qint64 FileSize() const;
    // Bytes queued and not yet written; never above Options::queueBytes.
    qsizetype QueuedBytes() const;

    // A good packet, while recording CSV. Copies 48 bytes; never waits.
    void AddPacket(const DecodedPacket &packet);
    // Bytes the port read, while recording raw.
    void AddBytes(const QByteArray &bytes);

signals:
    // The recording ended by itself (a write error, the queue full); the
    // message names the file and the reason.
    void Failed(const QString &message);
    // The target has taken nothing for StallNs while bytes wait for it;
    // once a recording. The recording goes on.
    void TargetStalled(const QString &fileName);

private:
    struct Session;
    static void write(Session &s, const std::function<void()> &reportStall);
    void finished(quint64 generation);
    void stalled(quint64 generation);
    QString end();

    std::unique_ptr<Session> m_session;
    quint64 m_generation = 0;
};
