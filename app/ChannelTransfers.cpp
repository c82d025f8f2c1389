#include "ChannelTransfers.h"

#include "ChannelPoints.h"
#include "ChannelStore.h"
#include "ChannelStoreFile.h"
#include "ChannelStoreText.h"
#include "HandlerGuard.h"
#include "PointList.h"
#include "TiPlot.h"

#include <QAction>
#include <QCheckBox>
#include <QFileInfo>

#include <atomic>
#include <exception>
#include <thread>
#include <vector>

namespace {

// Loaded points are appended on the GUI thread in slices of this many, so
// the window keeps receiving between them.
constexpr size_t AppendSlice = 1 << 18;

// Thrown from a progress report to stop a worker whose window is closing.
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

struct ChannelTransfers::Job {
    int k = 0;
    bool save = false;
    QString fileName;
    char decimal = '.';
    QCheckBox *box = nullptr;
    PlotChannel *channel = nullptr;

    // Progress in per mille, written by the worker.
    std::atomic<int> done{0};
    std::atomic<bool> stop{false};

    // Results.
    bool opened = false; // a load read the file, so the channel is replaced
    PointList loaded;
    size_t appended = 0;
    std::exception_ptr error;

    struct Held {
        quint64 x;
        float y;
    };
    std::vector<Held> held;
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

ChannelTransfers::ChannelTransfers(TiPlot &plot, QObject *parent) : QObject(parent), m_plot(plot)
{
    // The GUI thread looks in on its workers this often: it shows their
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
        showProgress();
    });
}

ChannelTransfers::~ChannelTransfers()
{
    for (auto &job : m_jobs) {
        if (!job || !job->worker.joinable())
            continue;
        job->stop = true;
        job->worker.join();
    }
}

bool ChannelTransfers::AnyBusy() const
{
    for (const auto &job : m_jobs)
        if (job)
            return true;
    return false;
}

void ChannelTransfers::Feed(int k, quint64 x, float y, bool set)
{
    if (k >= 0 && k < int(m_jobs.size()) && m_jobs[size_t(k)]) {
        m_jobs[size_t(k)]->held.push_back({x, y});
        return;
    }
    m_plot.Feed(k, x, y, set);
}

void ChannelTransfers::BoxChanged(int k, QCheckBox *box, const ChannelStore &store, char decimal)
{
    if (Busy(k))
        return;
    auto job = std::make_unique<Job>();
    job->k = k;
    job->save = !box->isChecked();
    job->fileName = store.FileName(k);
    job->decimal = decimal;
    job->box = box;
    job->channel = &m_plot.Channel(k);
    if (job->save)
        store.PrepareSave();

    const bool large = job->save ? job->channel->Count() >= m_workerPoints
                                 : QFileInfo(job->fileName).size() >= m_workerBytes;
    if (large) {
        start(std::move(job));
        return;
    }
    job->Run();
    if (job->save) {
        // A failed save sets the box again, so the channel keeps its points
        // and goes on taking live ones instead of being emptied by the next packet.
        if (job->error) {
            box->setChecked(true);
            std::rethrow_exception(job->error);
        }
        job->channel->Clear();
        return;
    }
    if (job->opened) {
        job->channel->Clear();
        appendPoints(*job->channel, job->loaded.Points(), 0, job->loaded.Points().size());
        job->channel->MarkRestored(); // live points follow a gap
    }
    if (job->error)
        std::rethrow_exception(job->error);
}

void ChannelTransfers::start(std::unique_ptr<Job> job)
{
    const int k = job->k;
    Job *const running = job.get();
    job->box->setEnabled(false);
    m_jobs[size_t(k)] = std::move(job);
    // The editor can remove channels; not while a worker reads one or its
    // points are on their way into it.
    if (QAction *editor = m_plot.Button(QStringLiteral("Properties")))
        editor->setEnabled(false);
    running->worker = std::thread([running] {
        running->Run();
        running->finished.store(true, std::memory_order_release);
    });
    showProgress();
    m_progressTimer.start();
}

void ChannelTransfers::workerDone(int k)
{
    Job &job = *m_jobs[size_t(k)];
    if (job.save) {
        if (job.error)
            job.box->setChecked(true);
        else
            job.channel->Clear();
        finish(k);
        return;
    }
    if (job.opened)
        job.channel->Clear();
    appendLoaded(k);
}

void ChannelTransfers::appendLoaded(int k)
{
    Job &job = *m_jobs[size_t(k)];
    const std::vector<PlotPoint> &points = job.loaded.Points();
    const size_t end = std::min(points.size(), job.appended + AppendSlice);
    const size_t stop = appendPoints(*job.channel, points, job.appended, end);
    job.appended = stop < end ? points.size() : end; // a full history ends the load
    job.done = 900 + int(points.empty() ? 100 : 100 * job.appended / points.size());
    if (job.appended < points.size()) {
        QTimer::singleShot(0, this, [this, k] { appendLoaded(k); });
        return;
    }
    if (job.opened)
        job.channel->MarkRestored(); // the held and live points follow a gap
    finish(k);
}

void ChannelTransfers::finish(int k)
{
    const std::unique_ptr<Job> job = std::move(m_jobs[size_t(k)]);
    job->box->setEnabled(true);
    // What arrived meanwhile, as it would have been fed had the transfer been instant.
    const bool set = job->box->isChecked();
    for (const Job::Held &h : job->held)
        m_plot.Feed(k, h.x, h.y, set);
    showProgress();
    if (!AnyBusy()) {
        m_progressTimer.stop();
        if (QAction *editor = m_plot.Button(QStringLiteral("Properties")))
            editor->setEnabled(true);
    }
    emit Finished(k);
    if (job->error)
        HandlerGuard::Run([&] { std::rethrow_exception(job->error); });
}

void ChannelTransfers::showProgress()
{
    int count = 0;
    int permille = 0;
    const Job *only = nullptr;
    for (const auto &job : m_jobs) {
        if (!job)
            continue;
        ++count;
        permille += job->done;
        only = job.get();
    }
    if (count == 0) {
        m_plot.HideProgress();
        return;
    }
    const QString text = count == 1
        ? QStringLiteral("%1 %2").arg(only->save ? QStringLiteral("Saving") : QStringLiteral("Loading"),
                                      QFileInfo(only->fileName).fileName())
        : QStringLiteral("%1 store files").arg(count);
    m_plot.ShowProgress(text, permille / count / 10);
}
