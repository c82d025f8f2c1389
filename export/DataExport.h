#pragma once

#include "ExportFailure.h"
#include "ExportInput.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// Writes channels to a CSV file on a worker thread: the header of our
// recordings (CsvHeader's fields, each channel's unit in it), then one row
// per x that any channel has a point at, ascending: the time and packet the
// pipeline kept for that x (empty where it kept none), or a foreign
// recording's own x, then each channel's value in its unit (gain × volts +
// offset, the shortest text of the double; volts as the shortest text of the
// float they are), an empty field where the channel has no point at that x.
// A channel with two points at one x gives two rows with that x.
//
// The channels are read only on their own thread, a bounded stretch at a
// time, while packets go on arriving there; what was appended after the
// export began is not written. The room on the disk is checked before the
// file is made; the file is written beside its name and put in place only
// when it is complete, so a cancel or a failure leaves no partial file (and
// an older file of that name as it was).
class DataExport : public QObject {
    Q_OBJECT
public:
    explicit DataExport(QObject *parent = nullptr);
    ~DataExport() override; // cancels and waits for the worker

    // A generous estimate of the bytes the file takes.
    static qint64 BytesNeeded(const ExportInput &input);

    // Starts the export; the end is one of Finished, Failed and Cancelled,
    // reported on this object's thread. Failed may come at once (no room).
    // freeBytes: the room on the target's disk; -1 to ask the system.
    void Start(const QString &fileName, ExportInput input, qint64 freeBytes = -1);
    void Cancel();
    bool Running() const { return m_worker.joinable() && !m_done; }

signals:
    void Progress(qint64 pointsDone, qint64 pointsTotal);
    void Finished(const QString &fileName, qint64 rows);
    void Failed(const ExportFailure &failure);
    void Cancelled();

private:
    struct Job;
    void run(QString fileName, ExportInput input);
    // Runs job on this object's thread and waits for it; false when the
    // export was cancelled meanwhile.
    bool onOwner(const std::shared_ptr<Job> &job);
    void finish(std::function<void()> report);

    std::thread m_worker;
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_destroying{false};
    std::mutex m_mutex;
    std::condition_variable m_jobDone;
};
