#include "RecordingLoader.h"

#include "PageArena.h"

#include <QMetaObject>

RecordingLoader::~RecordingLoader()
{
    m_cancel = true;
    if (m_worker.joinable())
        m_worker.join();
}

void RecordingLoader::Start(const QString &fileName)
{
    Q_ASSERT(!m_worker.joinable());
    m_fileName = fileName;
    m_worker = std::thread([this] { read(); });
}

void RecordingLoader::read()
{
    // What the worker finds is posted to this object's thread; a post the
    // loader does not live to see is dropped with it.
    auto post = [this](auto f) { QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection); };
    auto progress = [this, post](qint64 done, qint64 total) {
        // At most one progress report waits in the queue at a time.
        if (m_shownProgress.exchange(done) < 0)
            post([this, total] { emit Progress(m_shownProgress.exchange(-1), total); });
        return !m_cancel.load();
    };
    RecordingRead r = ReadRecordingFile(m_fileName, PageArena::Default(), progress);
    if (r.recording) {
        auto recording = std::make_shared<CsvRecording>(std::move(*r.recording));
        post([this, recording] {
            m_recording = std::make_unique<CsvRecording>(std::move(*recording));
            emit Loaded(m_fileName);
        });
    } else if (r.failure.reason != RecordingFailure::Reason::None) {
        post([this, failure = r.failure] { emit Failed(failure); });
    } else {
        post([this] { emit Cancelled(); });
    }
}
