#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QtGlobal>

// One file of varnel-log's, through the system's calls so that every failure
// is seen where it happens. It only ever creates a new regular file (never
// opens, truncates or follows what exists), or writes to standard output.
// Failures are errno values; 0 is success.
class LogFile {
public:
    LogFile() = default;
    ~LogFile(); // closes without syncing; call Close to sync
    LogFile(const LogFile &) = delete;
    LogFile &operator=(const LogFile &) = delete;

    // Creates the first free name of LogFileName(stem, time, 1, 2, …).
    int Create(const QString &stem, const QString &time, QStringView extension);
    // Writes to standard output from now on (left open by Close).
    void UseStandardOutput();

    // Writes all n bytes. On failure with wholeLines, the file is cut back to
    // its last complete line (a text that ends with LF).
    int Append(const char *data, qsizetype n, bool wholeLines);
    // Puts what was written on the disk (a pipe needs nothing).
    int Sync();
    // Syncs and closes. Idempotent.
    int Close();

    bool IsOpen() const { return m_fd >= 0; }
    // The absolute path, or "-" for standard output.
    const QString &Path() const { return m_path; }
    qint64 Size() const { return m_size; }

private:
    QString m_path;
    int m_fd = -1;
    bool m_ownsFd = false;
    qint64 m_size = 0;
};
