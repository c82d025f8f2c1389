/*
 * Writes channels to a CSV file on a worker thread, merging their points by x into rows. Start
 * checks the disk space and launches run. The channels are read only on this object's own thread:
 * run posts a Job there through onOwner and waits for its answer, a chunk of points or a batch of
 * stamps. The mutex and m_jobDone guard that wait, and Cancel wakes it. Results go back as queued
 * signals, and an export ends through finish, which marks it done first. The target file is
 * replaced only when everything has been written.
 */
#include "DataExport.h"

#include "CsvChannelField.h"
#include "CsvDialect.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>
#include <charconv>
#include <cmath>
#include <queue>

namespace {

// Points read from a channel at a time, and rows written at a time.
constexpr qsizetype ChunkPoints = 16384;
constexpr int BatchRows = 8192;

// One run of one channel: its points in x order, read a chunk at a time.
struct Cursor {
    int column = 0;
    const std::vector<PointPiece> *pieces = nullptr;
    std::size_t piece = 0; // where the next chunk starts
    qsizetype next = 0;
    std::vector<double> x, y;
    std::size_t at = 0; // the head within the chunk
    // True when the head has passed the chunk's end and no piece is left to read; a used-up chunk
    // alone only calls for a refill.
    bool Exhausted() const { return at == x.size() && piece == pieces->size(); }
};

struct Row {
    double x;
    ExportStamp stamp;
};

// Returns the end of the text written at out, without a terminating zero.
char *writeValue(char *out, char *end, double volts, const ChannelUnit &unit, bool scaled)
{
    if (scaled)
        return WriteShortestDouble(out, end, unit.FromVolts(volts));
    // Volts: the float's shortest text where they are a float (live points),
    // the double's otherwise (points of a store file).
    const float f = static_cast<float>(volts);
    // A live 0.1f is 0.10000000149011612 as a double; the float's text keeps it at 0.1.
    if (double(f) == volts)
        return WriteShortestFloat(out, end, f);
    return WriteShortestDouble(out, end, volts);
}

} // namespace

// A piece of work for the channels' thread, with room for its answer; shared,
// so that the worker may give up waiting for it.
struct DataExport::Job {
    // Runs on the channels' thread and writes its answer into the Job it is given.
    std::function<void(Job &)> work;
    bool done = false;
    bool changed = false; // a channel was cleared or removed
    QString channel;
    std::vector<double> x, y;
    std::vector<ExportStamp> stamps;
};

DataExport::DataExport(QObject *parent) : QObject(parent)
{
    // Lets the type travel as an argument of queued signals.
    qRegisterMetaType<ExportFailure>();
}

DataExport::~DataExport()
{
    // Set before the worker is woken, so that it posts no more reports. Cancel must come before
    // the join: this thread runs no jobs while it blocks, and a worker waiting for one would never
    // end.
    m_destroying = true;
    Cancel();
    if (m_worker.joinable())
        m_worker.join();
}

// Only asks for the stop and returns; the worker notices it while waiting for a job or between
// batches.
void DataExport::Cancel()
{
    {
        // Under the lock, so that a worker about to wait for a job sees it.
        std::lock_guard lock(m_mutex);
        m_cancel = true;
    }
    m_jobDone.notify_all();
}

qint64 DataExport::BytesNeeded(const ExportInput &input)
{
    // A row at most per point: a time of 20 and a packet number of 20
    // characters (or an x of 24); a value of 24 (a double) or 15 (a float in
    // volts) and its comma.
    qint64 bytes = 4096;
    // One volts column with a four-character title and 1000 points gives 4096 + 80 + 1000 * 59 =
    // 63176 bytes.
    for (const ExportInput::Column &c : input.columns) {
        bytes += c.title.size() * 4 + 64;
        bytes += c.points * ((c.unit.IsVolts() ? 15 : 24) + 1 + 42 + 1);
    }
    return bytes;
}

// A negative freeBytes means the disk is asked; if that gives no answer either, the export starts
// without the check.
void DataExport::Start(const QString &fileName, ExportInput input, qint64 freeBytes)
{
    Cancel();
    if (m_worker.joinable())
        m_worker.join();
    // Cleared only after the join, or the previous worker could miss its cancellation.
    m_cancel = false;
    m_done = false;
    const QString absolute = QFileInfo(fileName).absoluteFilePath();
    const qint64 needed = BytesNeeded(input);
    if (freeBytes < 0) {
        const QStorageInfo disk(QFileInfo(absolute).absolutePath());
        freeBytes = disk.isValid() ? disk.bytesAvailable() : -1;
    }
    if (freeBytes >= 0 && needed > freeBytes) {
        ExportFailure f;
        f.reason = ExportFailure::Reason::NoRoom;
        f.fileName = absolute;
        f.bytesNeeded = needed;
        f.bytesFree = freeBytes;
        m_done = true;
        // Queued, so that the caller hears of the failure after Start has returned, as with
        // failures from the worker.
        QMetaObject::invokeMethod(this, [this, f] { emit Failed(f); }, Qt::QueuedConnection);
        return;
    }
    m_worker = std::thread([this, absolute, in = std::move(input)]() mutable { run(absolute, std::move(in)); });
}

// Called on the worker. False means the export was cancelled, even if the job got done; a job
// given up on may still run later, so it must own all it uses.
bool DataExport::onOwner(const std::shared_ptr<Job> &job)
{
    QMetaObject::invokeMethod(
        this,
        [this, job] {
            job->work(*job);
            {
                std::lock_guard lock(m_mutex);
                job->done = true;
            }
            m_jobDone.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(m_mutex);
    // The condition also covers a job finished before the wait began.
    m_jobDone.wait(lock, [&] { return job->done || m_cancel; });
    return job->done && !m_cancel;
}

void DataExport::finish(std::function<void()> report)
{
    m_done = true;
    if (!m_destroying)
        QMetaObject::invokeMethod(this, std::move(report), Qt::QueuedConnection);
}

void DataExport::run(QString fileName, ExportInput in)
{
    auto fail = [&](ExportFailure::Reason reason, const QString &error, const QString &channel = {}) {
        ExportFailure f;
        f.reason = reason;
        f.fileName = fileName;
        f.error = error;
        f.channel = channel;
        finish([this, f] { emit Failed(f); });
    };

    // The data goes to a temporary file that replaces the target at commit, so the early returns
    // below leave an existing file as it was. Without the fallback, a folder that takes no
    // temporary file is an error.
    QSaveFile file(fileName);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return fail(ExportFailure::Reason::CannotCreate, file.errorString());

    // The header.
    QByteArray text;
    if (in.packetColumns) {
        QStringList titles;
        QList<ChannelUnit> units;
        for (const ExportInput::Column &c : in.columns)
            titles << c.title, units << c.unit;
        text = CsvHeader(titles, units);
    } else {
        text = CsvField(in.xTitle);
        for (const ExportInput::Column &c : in.columns)
            text += ',' + CsvField(CsvChannelFieldText(c.title, c.unit));
        text += '\n';
    }

    // One cursor per run; a heap of their heads' x.
    std::vector<Cursor> cursors;
    // The cursors point into the runs held by in, which must stay unchanged until the end.
    for (std::size_t k = 0; k < in.columns.size(); ++k)
        for (const std::vector<PointPiece> &run : in.columns[k].runs)
            cursors.push_back({int(k), &run});
    const auto channels = in.channels;
    // Reads the next chunk of cursor i on the channels' thread.
    auto refill = [&](Cursor &c) -> bool {
        const ExportInput::Column &col = in.columns[std::size_t(c.column)];
        auto job = std::make_shared<Job>();
        // The pieces the chunk reads from.
        std::vector<PointPiece> pieces;
        for (std::size_t p = c.piece, n = 0; p < c.pieces->size() && n < std::size_t(ChunkPoints); ++p) {
            pieces.push_back((*c.pieces)[p]);
            n += std::size_t((*c.pieces)[p].last - std::max(c.next, (*c.pieces)[p].first) + 1);
        }
        const qsizetype from = c.next;
        // Everything is captured by value, because the job can outlive run after a cancellation.
        job->work = [channels, id = col.id, count = col.count, first = col.first, title = col.title, pieces,
                     from](Job &j) {
            const PlotChannel *ch = nullptr;
            for (int k = 0; k < channels->Count() && !ch; ++k)
                if (channels->Channel(k).Id() == id)
                    ch = &channels->Channel(k);
            // The channel is looked up by id, as its position may have changed. Fewer points than
            // at the start, or another first point, mean the recorded positions no longer hold;
            // added points do no harm.
            if (!ch || ch->Count() < count || !(ch->Points().Point(0) == first)) {
                j.changed = true;
                j.channel = title;
                return;
            }
            PointStore::Walker walker;
            qsizetype i = from;
            for (const PointPiece &p : pieces) {
                i = std::max(i, p.first);
                walker.Seek(ch->Points(), i);
                for (; i <= p.last && qsizetype(j.x.size()) < ChunkPoints; ++i) {
                    double x, y;
                    walker.Next(x, y);
                    j.x.push_back(x);
                    j.y.push_back(y);
                }
                if (qsizetype(j.x.size()) >= ChunkPoints)
                    break;
            }
        };
        if (!onOwner(job))
            return false;
        if (job->changed) {
            fail(ExportFailure::Reason::ChannelChanged, {}, job->channel);
            return false;
        }
        // Where the next chunk starts.
        qsizetype left = qsizetype(job->x.size());
        // With pieces 0 to 9999 and 20000 to 29999, the first chunk of 16384 takes 10000 points
        // and then 6384, leaving next at 26384 in the second piece. A piece used up exactly is
        // stepped over before the break, which Exhausted relies on.
        while (c.piece < c.pieces->size()) {
            const PointPiece &p = (*c.pieces)[c.piece];
            const qsizetype start = std::max(c.next, p.first);
            const qsizetype take = std::min(left, p.last - start + 1);
            left -= take;
            c.next = start + take;
            if (c.next > p.last)
                ++c.piece;
            if (left == 0)
                break;
        }
        c.x = std::move(job->x);
        c.y = std::move(job->y);
        c.at = 0;
        return true;
    };

    using Head = std::pair<double, std::size_t>;
    // Smallest x on top; at equal x the lower cursor, so the earlier column and run, comes first.
    std::priority_queue<Head, std::vector<Head>, std::greater<>> heads;
    for (std::size_t i = 0; i < cursors.size(); ++i) {
        // If refill has already reported a failure, m_done is set and nothing more may be sent;
        // otherwise the stop was a cancellation.
        if (!refill(cursors[i]))
            return m_done ? void() : finish([this] { emit Cancelled(); });
        if (!cursors[i].x.empty())
            heads.push({cursors[i].x[0], i});
    }

    const qint64 total = in.Points();
    qint64 done = 0;
    qint64 rowsWritten = 0;
    const int width = int(in.columns.size());
    std::vector<Row> rows;
    std::vector<double> values; // BatchRows × width; present says which hold a point
    std::vector<char> present;
    std::vector<char> scaled(in.columns.size());
    for (int k = 0; k < width; ++k)
        scaled[std::size_t(k)] = !in.columns[std::size_t(k)].unit.IsVolts();
    std::vector<Head> again;
    char buf[64];
    char *const bufEnd = buf + sizeof buf;

    while (!heads.empty()) {
        // A batch of rows.
        rows.clear();
        values.assign(std::size_t(BatchRows) * std::size_t(width), 0);
        present.assign(std::size_t(BatchRows) * std::size_t(width), 0);
        // If one channel has points at x 1, 2 and 2 and another has one at 2, the rows are 1 with
        // the first channel alone, 2 with both, and 2 with the first channel alone.
        while (!heads.empty() && int(rows.size()) < BatchRows) {
            const double x = heads.top().first;
            const std::size_t r = rows.size();
            rows.push_back({x, {}});
            again.clear();
            while (!heads.empty() && heads.top().first == x) {
                const std::size_t i = heads.top().second;
                heads.pop();
                Cursor &c = cursors[i];
                const std::size_t slot = r * std::size_t(width) + std::size_t(c.column);
                if (present[slot]) { // the channel's second point at this x: the next row
                    again.push_back({x, i});
                    continue;
                }
                present[slot] = 1;
                values[slot] = c.y[c.at++];
                ++done;
                // The next chunk is needed at once: the heap must hold the cursor's next x before
                // another row is chosen.
                if (c.at == c.x.size() && !c.Exhausted() && !refill(c))
                    return m_done ? void() : finish([this] { emit Cancelled(); });
                if (c.at < c.x.size())
                    heads.push({c.x[c.at], i});
            }
            // Put back only once the row is complete; pushed earlier, they would be popped again
            // at the same x without end.
            for (const Head &h : again)
                heads.push(h);
        }
        if (m_cancel)
            return finish([this] { emit Cancelled(); });

        // Their stamps, in one visit to the channels' thread.
        if (in.packetColumns && in.stampAt) {
            auto job = std::make_shared<Job>();
            std::vector<double> xs;
            for (const Row &r : rows)
                xs.push_back(r.x);
            job->work = [stampAt = in.stampAt, xs](Job &j) {
                j.stamps.reserve(xs.size());
                for (const double x : xs)
                    j.stamps.push_back(stampAt(x));
            };
            // This job reports no failure of its own, so false can only mean cancelled.
            if (!onOwner(job))
                return finish([this] { emit Cancelled(); });
            for (std::size_t r = 0; r < rows.size(); ++r)
                rows[r].stamp = job->stamps[r];
        }

        for (std::size_t r = 0; r < rows.size(); ++r) {
            if (in.packetColumns) {
                // The time is passed on as whole microseconds, 1.5 s as 1500000; a missing time or
                // packet number leaves its field empty.
                if (const std::optional<double> t = rows[r].stamp.timeS)
                    text.append(buf, WriteSeconds(buf, bufEnd, std::llround(*t * 1e6)) - buf);
                text += ',';
                if (const std::optional<quint64> n = rows[r].stamp.packet)
                    text.append(buf, std::to_chars(buf, bufEnd, *n).ptr - buf);
            } else {
                text.append(buf, WriteShortestDouble(buf, bufEnd, rows[r].x) - buf);
            }
            for (int k = 0; k < width; ++k) {
                text += ',';
                const std::size_t slot = r * std::size_t(width) + std::size_t(k);
                // A channel without a point in this row still gets its comma, which keeps the
                // columns aligned.
                if (present[slot])
                    text.append(buf, writeValue(buf, bufEnd, values[slot], in.columns[std::size_t(k)].unit,
                                                scaled[std::size_t(k)])
                                         - buf);
            }
            text += '\n';
        }
        rowsWritten += qint64(rows.size());
        if (file.write(text) != text.size())
            return fail(ExportFailure::Reason::CannotWrite, file.errorString());
        text.clear();
        if (!m_destroying)
            QMetaObject::invokeMethod(this, [this, done, total] { emit Progress(done, total); }, Qt::QueuedConnection);
    }
    // Without any points the loop never ran, and the header is still to be written.
    if (!text.isEmpty() && file.write(text) != text.size())
        return fail(ExportFailure::Reason::CannotWrite, file.errorString());
    // The last moment to cancel: after the commit the new file is in place.
    if (m_cancel)
        return finish([this] { emit Cancelled(); });
    if (!file.commit())
        return fail(ExportFailure::Reason::CannotWrite, file.errorString());
    finish([this, fileName, rowsWritten] { emit Finished(fileName, rowsWritten); });
}
