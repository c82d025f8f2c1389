#pragma once

#include <QString>
#include <QtGlobal>
#include <atomic>

// The file a recording writes, through the system's calls so that every
// failure is seen where it happens: written bytes go straight to the system
// (nothing waits in a buffer of ours), Sync puts them on the disk.
class RecordFile {
public:
    // Creates or empties the file; throws VarnelError
    // "Cannot create file "<name>". <reason>".
    explicit RecordFile(const QString &fileName);
    ~RecordFile(); // closes without syncing; call Close to sync
    RecordFile(const RecordFile &) = delete;
    RecordFile &operator=(const RecordFile &) = delete;

    // Writes all n bytes. On failure returns the message
    // "Cannot write file "<name>". <reason>" and, with wholeLines, cuts the
    // file back to its last complete line (a text ends with LF), so it never
    // ends in half a line. An empty text means success.
    QString Append(const char *data, qsizetype n, bool wholeLines);
    // Flushes what was written to the disk; a message on failure.
    QString Sync();
    // Syncs and closes; a message on failure. Idempotent.
    QString Close();

    const QString &FileName() const { return m_name; }
    // Bytes in the file, readable from any thread.
    qint64 Size() const { return m_size.load(std::memory_order_relaxed); }

private:
    QString failure(int code) const;

    QString m_name; // absolute
    int m_fd = -1;
    std::atomic<qint64> m_size = 0;
};
