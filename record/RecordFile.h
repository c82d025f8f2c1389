#pragma once

#include "RecordTarget.h"

#include <QString>
#include <QtGlobal>
#include <atomic>
#include <functional>

// The file a recording writes, through the system's calls so that every
// failure is seen where it happens: written bytes go straight to the system
// (nothing waits in a buffer of ours), Sync puts them on the disk. A FIFO is
// written without blocking: when its reader is behind, the writer is asked
// whether to wait.
class RecordFile {
public:
    // Creates or empties a regular file, or opens a FIFO that a program reads.
    // Throws RecordTargetRefused for anything else, VarnelError
    // "Cannot create file "<name>". <reason>" when the system refuses.
    explicit RecordFile(const QString &fileName);
    ~RecordFile(); // closes without syncing; call Close to sync
    RecordFile(const RecordFile &) = delete;
    RecordFile &operator=(const RecordFile &) = delete;

    // Where a regular file is cut back to when a write fails.
    enum class Cut {
        LastLine,  // its last complete line (a text ends with LF)
        LastWrite, // its end before this Append
    };
    // Called when the target takes nothing for now; waits for room and says
    // whether to go on. Without one, Append gives up at once.
    using Wait = std::function<bool()>;

    // Writes the n bytes. On failure returns the message
    // "Cannot write file "<name>". <reason>" and cuts a regular file back as
    // cut says. When wait says to give up, what went through stays and the
    // rest is dropped; that is no failure. An empty text means success.
    QString Append(const char *data, qsizetype n, Cut cut, const Wait &wait = {});
    // Flushes what was written to the disk; a message on failure.
    QString Sync();
    // Syncs and closes; a message on failure. Idempotent.
    QString Close();

    const QString &FileName() const { return m_name; }
    RecordTargetKind Kind() const { return m_kind; }
    // For waiting on a FIFO's room; -1 once closed.
    int Descriptor() const { return m_fd; }
    // Bytes in the file, readable from any thread.
    qint64 Size() const { return m_size.load(std::memory_order_relaxed); }

private:
    QString failure(int code) const;

    QString m_name; // absolute
    int m_fd = -1;
    RecordTargetKind m_kind = RecordTargetKind::Regular;
    std::atomic<qint64> m_size = 0;
};
