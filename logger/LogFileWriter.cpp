/*
 * Passes pieces from the owner's thread to a writer thread through a queue limited by bytes. push
 * adds under the mutex and wakes run, which takes one piece at a time and does the file work with
 * the mutex released. The mutex guards the queue, its byte count, the current path, the list of
 * started files and the stop flag; the failed flag is atomic, so both sides can test it without
 * locking. Stop lets the queue drain before it joins the thread.
 */
#include "LogFileWriter.h"

#include "LogFileName.h"

#include <cerrno>
#include <chrono>

LogFileWriter::LogFileWriter(Target target, QObject *parent) : QObject(parent), m_target(std::move(target))
{
    m_thread = std::thread([this] { run(); });
}

LogFileWriter::~LogFileWriter()
{
    Stop();
}

void LogFileWriter::StartFile(const QDateTime &start, const QByteArray &header)
{
    // The time made text here (local time is not for two threads at once),
    // and copies of their own, so nothing is shared with the owner's thread.
    push({true, LogFileTime(start), QByteArray(header.constData(), header.size())});
}

void LogFileWriter::Write(QByteArray bytes)
{
    if (!bytes.isEmpty())
        push({false, {}, std::move(bytes)});
}

void LogFileWriter::push(Piece piece)
{
    if (Failed())
        return;
    bool overflow = false;
    QString path;
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        // Only bytes still queued count, not the piece being written; a piece that reaches the
        // limit exactly is taken.
        if (m_queuedBytes + piece.bytes.size() > m_target.maxQueuedBytes) {
            overflow = true;
            path = m_path;
        } else {
            m_queuedBytes += piece.bytes.size();
            m_pieces.push_back(std::move(piece));
        }
    }
    if (overflow) {
        // The disk is that far behind: end the output rather than grow
        // without bound. The writer drops what it still holds.
        m_failed.store(true, std::memory_order_release);
        std::lock_guard lock(m_mutex);
        m_pieces.clear();
        m_queuedBytes = 0;
        m_wake.notify_one();
        // Reported from here: the writer may be stuck in a slow write.
        emit failed(path, ENOBUFS);
        return;
    }
    m_wake.notify_one();
}

QStringList LogFileWriter::Files() const
{
    // Copies of their own: nothing is shared with the writer's thread.
    std::lock_guard lock(m_mutex);
    QStringList files;
    for (const QString &f : m_started)
        files << QString(f.constData(), f.size());
    return files;
}

void LogFileWriter::Stop()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping && !m_thread.joinable())
            return;
        // Set under the mutex so the writer cannot miss it between testing the condition and going
        // to sleep.
        m_stopping = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void LogFileWriter::fail(int error)
{
    // exchange tells whether a failure was flagged before, so one already raised by push is not
    // reported again from here.
    const bool first = !m_failed.exchange(true, std::memory_order_acq_rel);
    m_file.Close();
    if (first)
        emit failed(m_file.Path(), error);
}

void LogFileWriter::run()
{
    using namespace std::chrono_literals;
    auto lastSync = std::chrono::steady_clock::now();
    bool unsynced = false;
    for (;;) {
        Piece piece;
        {
            std::unique_lock lock(m_mutex);
            // The one-second timeout lets the sync below happen when no pieces come; piece then
            // stays empty and skips both the file change and the write.
            m_wake.wait_for(lock, 1s, [this] { return !m_pieces.empty() || m_stopping; });
            if (m_pieces.empty() && m_stopping)
                break;
            if (!m_pieces.empty()) {
                piece = std::move(m_pieces.front());
                m_pieces.pop_front();
                m_queuedBytes -= piece.bytes.size();
            }
        }
        if (Failed())
            continue; // drain and drop
        if (piece.newFile) {
            if (m_file.IsOpen() && m_target.standardOutput) {
                // Standard output is one stream: no second header.
                piece.bytes.clear();
            } else {
                // Closed here rather than left to Create, which drops the result; on failure the
                // path is still the old file's.
                int error = m_file.Close();
                if (error == 0) {
                    if (m_target.standardOutput) {
                        m_file.UseStandardOutput();
                    } else {
                        error = m_file.Create(m_target.stem, piece.startTime, m_target.extension);
                    }
                }
                if (error != 0) {
                    fail(error);
                    continue;
                }
                {
                    std::lock_guard lock(m_mutex);
                    m_path = m_file.Path();
                    m_started << m_path;
                }
                emit fileStarted(m_file.Path());
            }
        }
        if (!piece.bytes.isEmpty()) {
            // The growth in size is counted, not the piece's length, since a failed append may
            // keep only part of it.
            const qint64 before = m_file.Size();
            const int error = m_file.Append(piece.bytes.constData(), piece.bytes.size(), m_target.wholeLines);
            m_written.fetch_add(m_file.Size() - before, std::memory_order_relaxed);
            unsynced = true;
            if (error != 0) {
                fail(error);
                continue;
            }
        }
        const auto now = std::chrono::steady_clock::now();
        // After a sync at 10.0 s, bytes written at 10.4 s wait for the first pass at or after 11.0
        // s.
        if (unsynced && now - lastSync >= 1s) {
            if (const int error = m_file.Sync()) {
                fail(error);
                continue;
            }
            lastSync = now;
            unsynced = false;
        }
    }
    // The last sync can fail too, and is reported before Stop returns.
    if (!Failed())
        if (const int error = m_file.Close())
            fail(error);
}
