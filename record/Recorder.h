#pragma once

#include "DecodedPacket.h"
#include "RecordFormat.h"
#include "RecordQueue.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

// Records packets (CSV) or the port's bytes (raw) to a file. The receiving
// thread only copies what it is given into a bounded queue; a writer thread of
// the recording's own formats it, writes it, and syncs the file at least once
// a second, so a crash or a power cut loses at most the last second.
//
// A write error, or a disk so slow that the queue fills, ends the recording:
// the file keeps every complete line, is synced and closed, and Failed
// reports the one message once, on the recorder's thread.
class Recorder : public QObject {
    Q_OBJECT
public:
    // What a recording is told at its start.
    struct Options {
        QString fileName;
        RecordFormat format = RecordFormat::Csv;
        QStringList titles;       // the CSV header's channel titles
        qint64 startNs = 0;       // monotonic clock when the recording began
        qsizetype queueBytes = RecordQueue::DefaultCapacity;
    };

    explicit Recorder(QObject *parent = nullptr);
    ~Recorder() override; // stops a running recording, syncing its file

    // Creates the file and starts writing; throws VarnelError when the file
    // cannot be created or its header written. Stops a recording under way.
    void Start(const Options &options);
    // Ends the recording: what was queued is written, the file is synced and
    // closed. Throws VarnelError if that fails. Nothing when not recording.
    void Stop();

    bool Recording() const { return m_session != nullptr; }
    qint64 StartNs() const;
    // Bytes in the file so far.
    qint64 FileSize() const;

    // A good packet, while recording CSV. Copies 40 bytes; never waits.
    void AddPacket(const DecodedPacket &packet);
    // Bytes the port read, while recording raw.
    void AddBytes(const QByteArray &bytes);

signals:
    // The recording ended by itself (a write error, the queue full); the
    // message names the file and the reason.
    void Failed(const QString &message);

private:
    struct Session;
    static void write(Session &s);
    void finished(quint64 generation);
    QString end();

    std::unique_ptr<Session> m_session;
    quint64 m_generation = 0;
};
