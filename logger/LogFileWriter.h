#pragma once

#include "LogFile.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// Writes one output's files on a thread of its own, so a slow disk never
// holds up the reader, and syncs them to the disk every second. The owner
// hands it whole pieces (whole lines for text) and says where a new file
// starts; it writes them in order. A failure ends the output: the file keeps
// what was written (whole lines only, for text), failed() says which file and
// why, and everything after it is dropped.
class LogFileWriter : public QObject {
    Q_OBJECT
public:
    struct Target {
        QString stem;         // files are stem-<start time>[-n]<extension>
        QString extension;    // with its dot
        bool standardOutput = false; // write to fd 1 instead (one file only)
        bool wholeLines = false;     // a failed write leaves only complete lines
        qint64 maxQueuedBytes = 64 * 1024 * 1024; // beyond: fails with ENOBUFS
    };

    explicit LogFileWriter(Target target, QObject *parent = nullptr);
    ~LogFileWriter() override; // stops

    // Ends the current file and starts the next one with header; the first
    // call opens the first file. start names it.
    void StartFile(const QDateTime &start, const QByteArray &header);
    // Takes the bytes over: they are not shared with the owner's thread.
    void Write(QByteArray bytes);
    // Writes what is queued, syncs and closes. Idempotent.
    void Stop();

    bool Failed() const { return m_failed.load(std::memory_order_acquire); }
    // Bytes in the files so far (all of them, headers included).
    qint64 BytesWritten() const { return m_written.load(std::memory_order_relaxed); }
    // The files started so far, in order.
    QStringList Files() const;

signals:
    // Emitted on the writer's thread: connect with a queued connection or
    // read them after Stop.
    void fileStarted(const QString &path);
    // error is errno; ENOBUFS means the disk fell 64 MB behind.
    void failed(const QString &path, int error);

private:
    struct Piece {
        bool newFile = false;
        QString startTime; // the new file's, as its name carries it
        QByteArray bytes;
    };
    void push(Piece piece);
    void run();
    void fail(int error);

    const Target m_target;
    LogFile m_file; // the writer thread's only

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Piece> m_pieces;
    qint64 m_queuedBytes = 0;
    QString m_path; // the current file's, for a failure found on the owner's side
    QStringList m_started;
    bool m_stopping = false;

    std::atomic<bool> m_failed = false;
    std::atomic<qint64> m_written = 0;
    std::thread m_thread;
};
