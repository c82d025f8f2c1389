#include "Recorder.h"

#include "CsvRecordLine.h"
#include "Error.h"
#include "RecordFile.h"

#include <QMetaObject>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// What the receiving thread queues for one CSV line.
struct CsvRecord {
    qint64 readTimeNs;
    float values[CsvChannels];
};
static_assert(sizeof(CsvRecord) == 40);

// The writer wakes this often when little arrives: the file is then never
// more than this far behind the port.
constexpr std::chrono::milliseconds WakeEvery{100};
constexpr auto SyncEvery = std::chrono::seconds(1);
// Formatted text goes to the system in pieces of about this size.
constexpr qsizetype OutputBytes = 1 << 20;

QString megabytes(qsizetype bytes)
{
    return QString::number(bytes / (1024 * 1024));
}

} // namespace

struct Recorder::Session {
    Options options;
    RecordFile file;
    RecordQueue queue;
    std::thread thread;
    // Set by the writer before it ends; read after the join.
    QString failure;
    quint64 lines = 0;

    explicit Session(const Options &o) : options(o), file(o.fileName), queue(o.queueBytes, o.format == RecordFormat::Csv ? qsizetype(sizeof(CsvRecord)) : 1)
    {
    }
};

Recorder::Recorder(QObject *parent) : QObject(parent) {}

Recorder::~Recorder()
{
    if (m_session)
        end();
}

void Recorder::Start(const Options &options)
{
    Stop();
    auto s = std::make_unique<Session>(options);
    if (options.format == RecordFormat::Csv) {
        const QByteArray header = CsvHeader(options.titles);
        const QString failure = s->file.Append(header.constData(), header.size(), true);
        if (!failure.isEmpty()) {
            s->file.Close();
            throw VarnelError(failure);
        }
    }
    const quint64 generation = ++m_generation;
    Session *raw = s.get();
    s->thread = std::thread([this, raw, generation] {
        write(*raw);
        // Tell the owner's thread when the recording ended by itself; a
        // Stop that comes first has joined, and this call finds nothing.
        if (!raw->failure.isEmpty())
            QMetaObject::invokeMethod(this, [this, generation] { finished(generation); },
                                      Qt::QueuedConnection);
    });
    m_session = std::move(s);
}

void Recorder::Stop()
{
    if (!m_session)
        return;
    const QString failure = end();
    if (!failure.isEmpty())
        throw VarnelError(failure);
}

QString Recorder::end()
{
    m_session->queue.Close();
    m_session->thread.join();
    const QString failure = m_session->failure;
    m_session.reset();
    ++m_generation; // a report still on its way is stale now
    return failure;
}

void Recorder::finished(quint64 generation)
{
    if (generation != m_generation || !m_session)
        return;
    const QString failure = end();
    emit Failed(failure);
}

qint64 Recorder::StartNs() const
{
    return m_session ? m_session->options.startNs : 0;
}

qint64 Recorder::FileSize() const
{
    return m_session ? m_session->file.Size() : 0;
}

void Recorder::AddPacket(const DecodedPacket &packet)
{
    if (!m_session || m_session->options.format != RecordFormat::Csv)
        return;
    CsvRecord r;
    r.readTimeNs = packet.readTimeNs;
    std::memcpy(r.values, packet.values.data(), sizeof r.values);
    m_session->queue.Push(&r, sizeof r);
}

void Recorder::AddBytes(const QByteArray &bytes)
{
    if (!m_session || m_session->options.format != RecordFormat::Raw || bytes.isEmpty())
        return;
    m_session->queue.Push(bytes.constData(), bytes.size());
}

// The writer thread: drains the queue until it is closed or a write fails.
void Recorder::write(Session &s)
{
    // A pipe whose reader has gone fails the write with EPIPE, reported like
    // any write error, instead of a SIGPIPE that would end the program.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    const bool csv = s.options.format == RecordFormat::Csv;
    std::vector<char> text(std::size_t(csv ? OutputBytes + MaxCsvLineSize : 0));
    auto lastSync = std::chrono::steady_clock::now();
    QString failure;
    for (;;) {
        const RecordQueue::Batch batch = s.queue.Take(WakeEvery);
        if (csv) {
            char *out = text.data();
            for (qsizetype at = 0; at + qsizetype(sizeof(CsvRecord)) <= batch.size && failure.isEmpty();
                 at += sizeof(CsvRecord)) {
                CsvRecord r;
                std::memcpy(&r, batch.data + at, sizeof r);
                const qint64 us = (r.readTimeNs - s.options.startNs) / 1000;
                out = WriteCsvLine(out, us, s.lines++, r.values);
                if (out - text.data() >= OutputBytes) {
                    failure = s.file.Append(text.data(), out - text.data(), true);
                    out = text.data();
                }
            }
            if (failure.isEmpty() && out != text.data())
                failure = s.file.Append(text.data(), out - text.data(), true);
        } else if (batch.size > 0) {
            failure = s.file.Append(batch.data, batch.size, false);
        }
        if (failure.isEmpty() && batch.overflowed)
            failure = QStringLiteral("Recording to \"%1\" stopped: the disk did not keep up, and the "
                                     "%2 MB waiting to be written filled up. The file holds what "
                                     "came before.")
                          .arg(s.file.FileName(), megabytes(s.queue.Capacity()));
        if (!failure.isEmpty() || batch.closed)
            break;
        const auto now = std::chrono::steady_clock::now();
        if (now - lastSync >= SyncEvery) {
            failure = s.file.Sync();
            if (!failure.isEmpty())
                break;
            lastSync = now;
        }
    }
    s.queue.Close(); // later packets are dropped at once
    const QString closing = s.file.Close();
    s.failure = failure.isEmpty() ? closing : failure;
}
