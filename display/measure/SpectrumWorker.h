#pragma once

#include "ChannelUnit.h"
#include "Spectrum.h"

#include <QObject>
#include <QThread>
#include <map>
#include <memory>
#include <vector>

class PointStore;
class SpectrumTransform;

// What one computation is asked to do: the latest points of each channel.
struct SpectrumJob {
    static constexpr int MinPoints = 1024;

    quint64 generation = 0; // the settings it was made for
    int requested = 0;      // N the user asked for
    std::vector<std::vector<float>> channels; // empty: not measured

    // The latest run of consecutive non-null points of `store`: its last
    // `requested` points, or while it holds fewer, the largest power of two
    // it holds; nothing under MinPoints. The values as they read in unit.
    static std::vector<float> LatestRun(const PointStore &store, int requested, const ChannelUnit &unit = {});
};

struct SpectrumResult {
    quint64 generation = 0;
    int requested = 0;
    std::vector<Spectrum> channels; // points 0: not measured
};

// Runs the transforms on a thread of its own, one job at a time: Submit
// refuses a job while one is in flight, so a large N updates less often
// instead of queueing work behind the stream.
class SpectrumWorker : public QObject {
    Q_OBJECT
public:
    explicit SpectrumWorker(QObject *parent = nullptr);
    ~SpectrumWorker() override;

    bool Busy() const { return m_busy; }
    bool Submit(std::shared_ptr<const SpectrumJob> job);

    // The whole job on the calling thread; for the worker and for benchmarks.
    static void Compute(const SpectrumJob &job, SpectrumResult &out,
                        std::map<int, std::unique_ptr<SpectrumTransform>> &transforms);

signals:
    void Finished(std::shared_ptr<const SpectrumResult> result);

private:
    QThread m_thread;
    QObject *m_context = nullptr; // lives on m_thread
    std::map<int, std::unique_ptr<SpectrumTransform>> m_transforms; // used on m_thread only
    bool m_busy = false;
};
