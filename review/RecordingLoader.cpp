#include "RecordingLoader.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <new>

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
    m_size = QFileInfo(fileName).size();
    m_worker = std::thread([this] { read(); });
}

void RecordingLoader::read()
{
    // What the worker finds is posted to this object's thread; a post the
    // loader does not live to see is dropped with it.
    auto post = [this](auto f) { QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection); };
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        const QString message = QStringLiteral("Cannot open file \"%1\". %2").arg(m_fileName, file.errorString());
        post([this, message] { emit Failed(message); });
        return;
    }
    const qint64 total = file.size();
    const uchar *data = total > 0 ? file.map(0, total) : nullptr;
    QByteArray copy;
    if (total > 0 && !data) {
        // Not mappable (a pipe or a special file system): read it whole.
        copy = file.readAll();
        data = reinterpret_cast<const uchar *>(copy.constData());
    }
    const QByteArrayView text(reinterpret_cast<const char *>(data), data ? total : 0);
    try {
        auto progress = [this, total, post](qint64 done) {
            // At most one progress report waits in the queue at a time.
            if (m_shownProgress.exchange(done) < 0)
                post([this, total] { emit Progress(m_shownProgress.exchange(-1), total); });
            return !m_cancel.load();
        };
        m_shownProgress = -1;
        std::optional<CsvRecording> r = CsvRecordingReader::Read(text, progress);
        if (!r) {
            post([this] { emit Cancelled(); });
            return;
        }
        auto recording = std::make_shared<CsvRecording>(std::move(*r));
        post([this, recording] {
            m_recording = std::make_unique<CsvRecording>(std::move(*recording));
            emit Loaded(m_fileName);
        });
    } catch (const VarnelError &e) {
        const QString message = QStringLiteral("Cannot open recording \"%1\". %2").arg(m_fileName, e.Message());
        post([this, message] { emit Failed(message); });
    } catch (const std::bad_alloc &) {
        const QString message = QStringLiteral("Cannot open recording \"%1\". There is not enough memory to hold it.").arg(m_fileName);
        post([this, message] { emit Failed(message); });
    }
}
