/*
 * Picks a power-of-two run of recent points from a store and turns each channel's run into a
 * spectrum on a low-priority thread. A job travels by queued call to a context object living on
 * that thread, and its result is queued back to the worker's own thread. Submit belongs on the
 * worker's own thread too, since the busy flag is a plain bool.
 */
#include "SpectrumWorker.h"

#include "PointStore.h"
#include "SpectrumTransform.h"

#include <bit>

std::vector<float> SpectrumJob::LatestRun(const PointStore &store, int requested, const ChannelUnit &unit)
{
    const auto &pieces = store.Pieces();
    if (pieces.empty() || store.Count() == 0)
        return {};
    const PointPiece &last = pieces.back();
    const qsizetype held = last.last - last.first + 1;
    if (held < MinPoints)
        return {};
    // With 5,000 points held, a request for 8,192 gets 4,096. A smaller request is used as it is,
    // so it must itself be a power of two.
    const qsizetype n = std::min<qsizetype>(requested, std::bit_floor(quint64(held)));
    std::vector<float> out(n);
    store.CopyY(last.last + 1 - n, last.last + 1, out.data());
    if (!unit.IsIdentity())
        for (float &v : out)
            v = float(unit.FromVolts(v));
    return out;
}

SpectrumWorker::SpectrumWorker(QObject *parent) : QObject(parent)
{
    m_thread.setObjectName(QStringLiteral("spectrum"));
    // Made without a parent, since Qt does not move an object that has one.
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_context, &QObject::deleteLater);
    m_thread.start(QThread::LowPriority);
}

SpectrumWorker::~SpectrumWorker()
{
    // A running job finishes before wait returns, so it never touches destroyed members.
    m_thread.quit();
    m_thread.wait();
}

bool SpectrumWorker::Submit(std::shared_ptr<const SpectrumJob> job)
{
    if (m_busy)
        return false;
    m_busy = true;
    QMetaObject::invokeMethod(m_context, [this, job = std::move(job)] {
        auto result = std::make_shared<SpectrumResult>();
        Compute(*job, *result, m_transforms);
        // Queued to this object: dropped if it is gone by then.
        QMetaObject::invokeMethod(this, [this, result = std::shared_ptr<const SpectrumResult>(result)] {
            // Cleared before the signal, so a directly connected slot can submit the next job.
            m_busy = false;
            emit Finished(result);
        }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
    return true;
}

void SpectrumWorker::Compute(const SpectrumJob &job, SpectrumResult &out,
                             std::map<int, std::unique_ptr<SpectrumTransform>> &transforms)
{
    out.generation = job.generation;
    out.requested = job.requested;
    out.channels.assign(job.channels.size(), Spectrum{});
    for (std::size_t k = 0; k < job.channels.size(); ++k) {
        const std::vector<float> &in = job.channels[k];
        if (in.empty())
            continue;
        const int n = int(in.size());
        auto &t = transforms[n];
        if (!t)
            t = std::make_unique<SpectrumTransform>(n);
        t->Compute(in.data(), out.channels[k]);
    }
    // Larger sizes left from an earlier N hold megabytes each.
    std::erase_if(transforms, [&](const auto &e) { return e.first > job.requested; });
}
