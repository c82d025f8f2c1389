#include "StoreTransfers.h"

#include "ChannelPoints.h"
#include "ChannelStoreFile.h"
#include "ChannelStoreText.h"
#include "PointList.h"

#include <QFileInfo>

#include <atomic>
#include <thread>

namespace {

// Loaded points are appended on the owner's thread in slices of this many,
// so packets keep arriving between them.
constexpr size_t AppendSlice = 1 << 18;

// Thrown from a progress report to stop a worker whose owner is going.
struct Stopped {};

// Appends points [from, to); returns where it stopped, before `to` when the
// history had no room for a point (the arena says so once).
size_t appendPoints(ChannelPoints &channel, const std::vector<PlotPoint> &points, size_t from, size_t to)
{
    for (size_t i = from; i < to; ++i) {
        const qsizetype held = channel.Count();
        channel.Append(points[i].x, points[i].y);
        if (channel.Count() == held)
            return i;
        if (points[i].null)
            channel.MarkLastNull();
    }
    return to;
}

} // namespace

struct StoreTransfers::Job {
    int k = 0;
    bool save = false;
    QString fileName;
    char decimal = '.';
    ChannelPoints *channel = nullptr;

    // Progress in per mille, written by the worker.
    std::atomic<int> done{0};
    std::atomic<bool> stop{false};

    // Results.
    bool opened = false; // a load read the file, so the channel is replaced
    PointList loaded;
    size_t appended = 0;
    std::exception_ptr error;

    std::vector<HeldPoint> held;
    std::thread worker;
    std::atomic<bool> finished{false}; // the worker is done with the job

    // Progress of the step from `from` to `to` per mille.
    StoreProgress Step(int from, int to)
    {
        return [this, from, to](qint64 part, qint64 whole) {
            if (stop.load(std::memory_order_relaxed))
                throw Stopped{};
            done.store(from + int(whole > 0 ? (to - from) * part / whole : 0), std::memory_order_relaxed);
        };
    }

    // The file work; on the worker thread for a large transfer. A save only
    // reads the channel, which nothing else changes while its packets are held.
    void Run()
    {
        try {
            if (save) {
                SaveChannelFile(*channel, fileName, decimal, Step(0, 1000));
            } else {
                const QByteArray text = ReadStoreFile(fileName, Step(0, 300));
                opened = true;
                ReadChannelStoreText(text, loaded, decimal, Step(300, 900));
            }
        } catch (const Stopped &) {
        } catch (...) {
            error = std::current_exception();
        }
    }
};

StoreTransfers::StoreTransfers(ChannelAt channelAt, Release release, QObject *parent)
    : QObject(parent), m_channelAt(std::move(channelAt)), m_release(std::move(release))
{
    // The owner's thread looks in on its workers this often: it reports their
    // progress and takes over what they have finished. Nothing crosses from
    // a worker but the job it was given, joined before it is read.
    m_progressTimer.setInterval(50);
    connect(&m_progressTimer, &QTimer::timeout, this, [this] {
        for (int k = 0; k < int(m_jobs.size()); ++k) {
            Job *job = m_jobs[size_t(k)].get();
            if (job && job->worker.joinable() && job->finished.load(std::memory_order_acquire)) {
                job->worker.join();
                workerDone(k);
            }
        }
        emit ProgressChanged();
    });
}

StoreTransfers::~StoreTransfers()
{
    for (auto &job : m_jobs) {
        if (!job || !job->worker.joinable())
            continue;
        job->stop = true;
        job->worker.join();
    }
}

void StoreTransfers::hold(int k, quint64 x, float y)
{
    m_jobs[size_t(k)]->held.push_back({x, y});
}

StoreTransfers::Progress StoreTransfers::Running() const
{
    Progress p;
    for (const auto &job : m_jobs) {
        if (!job)
            continue;
        ++p.count;
        p.permille += job->done;
        p.save = job->save;
        p.fileName = job->fileName;
    }
    if (p.count > 0)
        p.permille /= p.count;
    return p;
}

bool StoreTransfers::Save(int k, const QString &fileName, char decimal)
{
    auto job = std::make_unique<Job>();
    job->save = true;
    job->k = k;
    job->fileName = fileName;
    job->decimal = decimal;
    return run(std::move(job));
}

bool StoreTransfers::Load(int k, const QString &fileName, char decimal)
{
    auto job = std::make_unique<Job>();
    job->k = k;
    job->fileName = fileName;
    job->decimal = decimal;
    return run(std::move(job));
}

bool StoreTransfers::run(std::unique_ptr<Job> job)
{
    if (job->k < 0 || job->k >= int(m_jobs.size()) || Busy(job->k))
        return false;
    job->channel = &m_channelAt(job->k);
    const bool large = job->save ? job->channel->Count() >= m_workerPoints
                                 : QFileInfo(job->fileName).size() >= m_workerBytes;
    if (large) {
        start(std::move(job));
        return true;
    }
    job->Run();
    if (job->save) {
        if (job->error)
            std::rethrow_exception(job->error);
        job->channel->Clear();
        return false;
    }
    if (job->opened) {
        job->channel->Clear();
        emit Restored(job->k, qsizetype(appendPoints(*job->channel, job->loaded.Points(), 0,
                                                     job->loaded.Points().size())));
    }
    if (job->error)
        std::rethrow_exception(job->error);
    return false;
}

void StoreTransfers::start(std::unique_ptr<Job> job)
{
    const int k = job->k;
    Job *const running = job.get();
    m_jobs[size_t(k)] = std::move(job);
    ++m_running;
    running->worker = std::thread([running] {
        running->Run();
        running->finished.store(true, std::memory_order_release);
    });
    emit Started(k);
    m_progressTimer.start();
}

void StoreTransfers::workerDone(int k)
{
    Job &job = *m_jobs[size_t(k)];
    if (job.save) {
        if (!job.error)
            job.channel->Clear();
        finish(k);
        return;
    }
    if (job.opened)
        job.channel->Clear();
    appendLoaded(k);
}

void StoreTransfers::appendLoaded(int k)
{
    Job &job = *m_jobs[size_t(k)];
    const std::vector<PlotPoint> &points = job.loaded.Points();
    const size_t end = std::min(points.size(), job.appended + AppendSlice);
    const size_t stop = appendPoints(*job.channel, points, job.appended, end);
    job.appended = stop < end ? points.size() : end; // a full history ends the load
    if (job.opened && job.appended == points.size())
        emit Restored(k, job.channel->Count());
    job.done = 900 + int(points.empty() ? 100 : 100 * job.appended / points.size());
    if (job.appended < points.size()) {
        QTimer::singleShot(0, this, [this, k] { appendLoaded(k); });
        return;
    }
    finish(k);
}

void StoreTransfers::finish(int k)
{
    const std::unique_ptr<Job> job = std::move(m_jobs[size_t(k)]);
    --m_running;
    // What arrived meanwhile, as it would have been fed had the transfer been instant.
    m_release(k, job->save && job->error, job->held);
    if (!AnyBusy())
        m_progressTimer.stop();
    emit Finished(k, job->save, job->error);
}
