#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

class ChannelPoints;

// Saving a channel to its store file and emptying it, or loading it back.
//
// A large file is read and parsed, and a large channel written, on a worker
// thread while packets go on arriving. Meanwhile the packets for that channel
// are held here and handed back after the transfer in order, so the channel
// ends as if the transfer had been instant. Small transfers run at once,
// inside Save or Load, and throw their errors.
class StoreTransfers : public QObject {
    Q_OBJECT
public:
    struct HeldPoint {
        quint64 x;
        float y;
    };
    // The channel at position k (throws when there is none).
    using ChannelAt = std::function<ChannelPoints &(int k)>;
    // Where held packets go once channel k's transfer is over; `saveFailed`
    // tells that the channel keeps its points and stays live.
    using Release = std::function<void(int k, bool saveFailed, const std::vector<HeldPoint> &held)>;

    StoreTransfers(ChannelAt channelAt, Release release, QObject *parent = nullptr);
    // Stops running transfers and waits for their threads.
    ~StoreTransfers() override;

    // Writes channel k to fileName and empties it. On the worker: true, and
    // Finished tells the end; at once: false, or the error is thrown (the
    // channel then keeps its points).
    bool Save(int k, const QString &fileName, char decimal);
    // Replaces channel k by the points of fileName, the same way. A file
    // that cannot be read leaves the channel as it was.
    bool Load(int k, const QString &fileName, char decimal);

    bool Busy(int k) const { return k >= 0 && k < int(m_jobs.size()) && m_jobs[size_t(k)] != nullptr; }
    bool AnyBusy() const { return m_running > 0; }
    // Holds channel k's packet while its transfer runs; false when it is not busy.
    bool Hold(int k, quint64 x, float y)
    {
        if (!Busy(k))
            return false;
        hold(k, x, y);
        return true;
    }
    // Files from this many bytes and channels from this many points go to
    // the worker thread.
    void SetWorkerThreshold(qint64 bytes, qint64 points)
    {
        m_workerBytes = bytes;
        m_workerPoints = points;
    }

    // What runs, for a progress display: how many, the mean per mille, and
    // for a single one whether it saves and its file.
    struct Progress {
        int count = 0;
        int permille = 0;
        bool save = false;
        QString fileName;
    };
    Progress Running() const;

signals:
    // A transfer went to the worker.
    void Started(int k);
    // Running transfers moved on (every 50 ms while any runs).
    void ProgressChanged();
    // Channel k's transfer on the worker has ended: the channel holds its
    // result and the held packets. error is null when it succeeded.
    void Finished(int k, bool save, std::exception_ptr error);
    // Channel k was emptied and now begins with `points` points from its
    // store file (at once or on the worker).
    void Restored(int k, qsizetype points);

private:
    struct Job;
    bool run(std::unique_ptr<Job> job);
    void hold(int k, quint64 x, float y);
    void start(std::unique_ptr<Job> job);
    void workerDone(int k);
    void appendLoaded(int k);
    void finish(int k);

    ChannelAt m_channelAt;
    Release m_release;
    std::array<std::unique_ptr<Job>, 8> m_jobs;
    QTimer m_progressTimer;
    int m_running = 0; // jobs in m_jobs
    qint64 m_workerBytes = 4 << 20;
    qint64 m_workerPoints = 100'000;
};
