#pragma once

#include "FeedChannel.h"

#include <QObject>
#include <QTimer>
#include <array>
#include <memory>

class ChannelStore;
class QCheckBox;
class TiPlot;

// What the channel boxes do with the store files: clearing a box saves its
// channel to the file and empties it, setting it loads the file back.
//
// A large file is read and parsed, and a large channel written, on a worker
// thread while the window goes on receiving. Meanwhile the packets for that
// channel are held here and fed after the transfer in order, with the box's
// state as it then is, so the channel ends as if the transfer had been
// instant; its box is disabled until then and the plot shows the progress.
// Small transfers run at once, inside the handler.
class ChannelTransfers : public QObject, public FeedChannel {
    Q_OBJECT
public:
    explicit ChannelTransfers(TiPlot &plot, QObject *parent = nullptr);
    // Stops running transfers and waits for their threads.
    ~ChannelTransfers() override;

    // To the plot, or held while channel k is in transfer.
    void Feed(int k, quint64 x, float y, bool set) override;

    // The handler of channel k's box, after the user changed it. A transfer
    // done at once throws its error; one on the worker shows it when it ends.
    void BoxChanged(int k, QCheckBox *box, const ChannelStore &store, char decimal);

    bool Busy(int k) const { return m_jobs[size_t(k)] != nullptr; }
    bool AnyBusy() const;
    // Files from this many bytes and channels from this many points go to
    // the worker thread.
    void SetWorkerThreshold(qint64 bytes, qint64 points)
    {
        m_workerBytes = bytes;
        m_workerPoints = points;
    }

signals:
    // A transfer on the worker has ended and the channel holds its result.
    void Finished(int k);

private:
    struct Job;
    void start(std::unique_ptr<Job> job);
    void workerDone(int k);
    void appendLoaded(int k);
    void finish(int k);
    void showProgress();

    TiPlot &m_plot;
    std::array<std::unique_ptr<Job>, 8> m_jobs;
    QTimer m_progressTimer;
    qint64 m_workerBytes = 4 << 20;
    qint64 m_workerPoints = 100'000;
};
