#include "Recorder.h"

#include "CsvDialect.h"
#include "Error.h"
#include "RecordFile.h"

#include <QMetaObject>
#include <chrono>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <optional>
#include <vector>

namespace {

// What the receiving thread queues for one CSV line.
struct CsvRecord {
    qint64 timeNs;
    quint64 number;
    float values[CsvChannels];
};
static_assert(sizeof(CsvRecord) == 48);

// The writer wakes this often when little arrives: the file is then never
// more than this far behind the port.
constexpr std::chrono::milliseconds WakeEvery{100};
constexpr qint64 SyncEveryNs = 1'000'000'000;
// The writer takes a raw piece, or this much of CSV records (about 2.5 times
// as much text), of the queue at a time, and looks at the stop, the bound and
// the clock between pieces.
constexpr qsizetype PieceRecords = 16 * 1024 / qsizetype(sizeof(CsvRecord));

qint64 steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QString megabytes(qsizetype bytes)
{
    return QString::number(bytes / (1024 * 1024));
}

} // namespace

struct Recorder::Session {
    Options options;
    CsvScales scales; // the units', worked out once for the writer
    RecordFile file;
    RecordQueue queue;
    std::thread thread;
    // Wakes a writer that waits for a FIFO's room when the recording ends.
    int wake = -1;
    // Set by the writer before it ends; read after the join.
    QString failure;
    // The time of the recording's first packet, once the writer has seen it:
    // the lines' times count from it.
    std::optional<qint64> firstNs;

    explicit Session(const Options &o) : options(o), scales(CsvScalesOf(o.units)), file(o.fileName), queue(o.queueBytes, o.format == RecordFormat::Csv ? qsizetype(sizeof(CsvRecord)) : 1)
    {
        if (!options.clockNs)
            options.clockNs = steadyNs;
        wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    }
    ~Session()
    {
        if (wake >= 0)
            ::close(wake);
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
        const QByteArray header = CsvHeader(options.titles, options.units);
        const QString failure = s->file.Append(header.constData(), header.size(), RecordFile::Cut::LastLine);
        if (!failure.isEmpty()) {
            s->file.Close();
            throw VarnelError(failure);
        }
    }
    const quint64 generation = ++m_generation;
    Session *raw = s.get();
    s->thread = std::thread([this, raw, generation] {
        write(*raw, [this, generation] {
            QMetaObject::invokeMethod(this, [this, generation] { stalled(generation); }, Qt::QueuedConnection);
        });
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
    const quint64 one = 1;
    if (::write(m_session->wake, &one, sizeof one) < 0) {
        // Full or gone: the writer's wait ends with its timeout.
    }
    m_session->thread.join();
    const QString failure = m_session->failure;
    m_session.reset();
    ++m_generation; // a report still on its way is stale now
    return failure;
}

void Recorder::stalled(quint64 generation)
{
    if (generation == m_generation && m_session)
        emit TargetStalled(m_session->file.FileName());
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

qsizetype Recorder::QueuedBytes() const
{
    return m_session ? m_session->queue.Filled() : 0;
}

void Recorder::AddPacket(const DecodedPacket &packet)
{
    if (!m_session || m_session->options.format != RecordFormat::Csv)
        return;
    CsvRecord r;
    r.timeNs = packet.timeNs;
    r.number = packet.number;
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
void Recorder::write(Session &s, const std::function<void()> &reportStall)
{
    // A pipe whose reader has gone fails the write with EPIPE, reported like
    // any write error, instead of a SIGPIPE that would end the program.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    const bool csv = s.options.format == RecordFormat::Csv;
    const auto &clock = s.options.clockNs;
    std::vector<char> text(std::size_t(csv ? PieceRecords * MaxCsvLineSize : 0));
    qint64 lastSync = clock();

    // The stall: when the target last took bytes. Bytes that went through
    // are dated by the clock read before the attempt that wrote them, so a
    // clock moved on while the target is held full is never taken for
    // progress.
    qint64 attemptNs = lastSync;
    qint64 takenNs = lastSync;
    qint64 sizeSeen = s.file.Size();
    bool stallReported = false;
    bool idle = true; // the last Take found nothing
    auto noteProgress = [&] {
        if (s.file.Size() != sizeSeen) {
            sizeSeen = s.file.Size();
            takenNs = attemptNs;
        }
    };
    auto beginAttempt = [&] {
        noteProgress();
        attemptNs = clock();
    };
    // A FIFO's reader is behind: wait for room, the end or the bound, and
    // say once when it has taken nothing for long.
    bool gaveUp = false;
    const RecordFile::Wait wait = [&] {
        noteProgress();
        for (;;) {
            if (s.queue.Closed() || s.queue.Overflowed()) {
                gaveUp = true;
                return false;
            }
            const qint64 now = clock();
            if (!stallReported && now - takenNs >= StallNs) {
                stallReported = true;
                reportStall();
            }
            pollfd fds[2] = {{s.file.Descriptor(), POLLOUT, 0}, {s.wake, POLLIN, 0}};
            if (::poll(fds, 2, int(WakeEvery.count())) > 0 && fds[0].revents != 0) {
                attemptNs = clock();
                return true; // room, or an error the next write reports
            }
        }
    };

    QString failure;
    for (;;) {
        const RecordQueue::Batch batch = s.queue.Take(WakeEvery, csv ? PieceRecords * qsizetype(sizeof(CsvRecord)) : RawPieceBytes);
        if (batch.size > 0) {
            beginAttempt();
            if (idle) // the bytes wait from now, not from the last write
                takenNs = attemptNs;
        }
        idle = batch.size == 0;
        if (csv) {
            char *out = text.data();
            for (qsizetype at = 0; at + qsizetype(sizeof(CsvRecord)) <= batch.size; at += sizeof(CsvRecord)) {
                CsvRecord r;
                std::memcpy(&r, batch.data + at, sizeof r);
                if (!s.firstNs)
                    s.firstNs = r.timeNs;
                out = WriteCsvLine(out, (r.timeNs - *s.firstNs) / 1000, r.number, r.values, s.scales);
            }
            if (out != text.data())
                failure = s.file.Append(text.data(), out - text.data(), RecordFile::Cut::LastLine, wait);
        } else if (batch.size > 0) {
            failure = s.file.Append(batch.data, batch.size, RecordFile::Cut::LastWrite, wait);
        }
        if (failure.isEmpty() && (batch.overflowed || (gaveUp && s.queue.Overflowed())))
            failure = QStringLiteral("Recording to \"%1\" stopped: the disk did not keep up, and the "
                                     "%2 MB waiting to be written filled up. The file holds what "
                                     "came before.")
                          .arg(s.file.FileName(), megabytes(s.queue.Capacity()));
        if (!failure.isEmpty() || batch.closed || gaveUp)
            break;
        const qint64 now = clock();
        if (now - lastSync >= SyncEveryNs) {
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
