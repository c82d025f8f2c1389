#pragma once

#include "RecordingFile.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <thread>

// Reads a recording file on a worker thread (ReadRecordingFile) and hands the
// result over on the thread the loader lives in. One file per loader;
// destroying the loader cancels the reading and waits for the worker, which
// opens nothing that can wait for a peer (only regular files are read) and
// looks at the cancel between bounded steps.
class RecordingLoader : public QObject {
    Q_OBJECT
public:
    explicit RecordingLoader(QObject *parent = nullptr) : QObject(parent) {}
    ~RecordingLoader() override;

    void Start(const QString &fileName);
    void Cancel() { m_cancel = true; }
    const QString &FileName() const { return m_fileName; }

signals:
    void Progress(qint64 bytesDone, qint64 bytesTotal);
    void Loaded(const QString &fileName);
    void Failed(const RecordingFailure &failure);
    void Cancelled();

public:
    // What Loaded left behind; taken once.
    std::unique_ptr<CsvRecording> TakeRecording() { return std::move(m_recording); }

private:
    void read();

    QString m_fileName;
    std::atomic<bool> m_cancel{false};
    std::atomic<qint64> m_shownProgress{-1}; // the last progress the GUI side has not yet shown
    std::unique_ptr<CsvRecording> m_recording;
    std::thread m_worker;
};
