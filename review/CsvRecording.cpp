#include "CsvRecording.h"

#include "ChannelValue.h"
#include "CsvChannelField.h"
#include "RecordingTimeline.h"
#include "CsvDialect.h"
#include "QuotedBytes.h"

#include <QStringList>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <thread>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr qint64 ProgressStep = 4 << 20;

// The quoted form of a line for a message, cut where it gets long.
QString lineText(const char *b, const char *e)
{
    constexpr qsizetype Longest = 120;
    const qsizetype n = e - b;
    QString s = QuotedBytes(QByteArrayView(b, n), Longest);
    if (n > Longest)
        s += QStringLiteral("...");
    return QStringLiteral("\"%1\"").arg(s);
}

[[noreturn]] void fail(qint64 line, const QString &what, const char *b, const char *e)
{
    throw ECsvError(QStringLiteral("Line %1 %2: %3").arg(line).arg(what, lineText(b, e)));
}

// The header's fields: quotes around a field are taken off, and "" inside
// them is one quote.
QStringList headerFields(const char *b, const char *e, char sep, qsizetype most = -1)
{
    QStringList fields;
    QByteArray field;
    bool quoted = false;
    for (const char *p = b; p < e; ++p) {
        const char c = *p;
        if (quoted) {
            if (c == '"' && p + 1 < e && p[1] == '"') {
                field += '"';
                ++p;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == sep) {
            fields << QString::fromUtf8(field).trimmed();
            field.clear();
            if (fields.size() == most)
                return fields;
        } else {
            field += c;
        }
    }
    fields << QString::fromUtf8(field).trimmed();
    return fields;
}

// How many fields the header has, counted without making them.
qint64 fieldCount(const char *b, const char *e, char sep)
{
    qint64 n = 1;
    bool quoted = false;
    for (const char *p = b; p < e; ++p) {
        if (*p == '"')
            quoted = !quoted;
        else if (!quoted && *p == sep)
            ++n;
    }
    return n;
}

// The separator is the one of TAB, ";" and "," that the header holds most
// often outside quotes; "," when it holds none.
char separatorOf(const char *b, const char *e)
{
    qint64 tabs = 0, semicolons = 0, commas = 0;
    bool quoted = false;
    for (const char *p = b; p < e; ++p) {
        if (*p == '"')
            quoted = !quoted;
        else if (!quoted)
            tabs += *p == '\t', semicolons += *p == ';', commas += *p == ',';
    }
    if (tabs > 0 && tabs >= semicolons && tabs >= commas)
        return '\t';
    if (semicolons > commas)
        return ';';
    return ',';
}

// Significant digits of a decimal number's mantissa, leading and trailing
// zeros left out.
int significantDigits(const char *b, const char *e)
{
    int n = 0, zeros = 0;
    bool started = false;
    for (const char *p = b; p < e; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9') {
            if (c == '0' && !started)
                continue;
            started = true;
            ++n;
            zeros = c == '0' ? zeros + 1 : 0;
        } else if (c != '.' && c != '-') {
            break;
        }
    }
    return n - zeros;
}

// A double from the whole of [b, e), or false. Values beyond the double range
// read as the infinity or zero the C library gives them.
bool readDouble(const char *b, const char *e, double &v)
{
    const auto r = std::from_chars(b, e, v);
    if (r.ptr != e)
        return false;
    if (r.ec == std::errc())
        return true;
    if (r.ec != std::errc::result_out_of_range || e - b > 64)
        return false;
    char buf[72];
    std::memcpy(buf, b, std::size_t(e - b));
    buf[e - b] = 0;
    v = std::strtod(buf, nullptr);
    return true;
}

// A value: a text that is the shortest text of a single-precision float
// gives that float exactly; any other gives the nearest double.
bool readValue(const char *b, const char *e, double &v)
{
    const int digits = significantDigits(b, e);
    if (digits <= 9) {
        float f;
        const auto r = std::from_chars(b, e, f);
        if (r.ptr == e && r.ec == std::errc() && std::isfinite(f)) {
            // Six digits always name one float only, so they are its
            // shortest text; with more, the float's own shortest text decides.
            bool shortest = digits <= 6;
            if (!shortest) {
                char buf[32];
                const auto w = std::to_chars(buf, buf + sizeof buf, f);
                shortest = significantDigits(buf, w.ptr) >= digits;
            }
            if (shortest) {
                v = double(f);
                return true;
            }
        }
    }
    return readDouble(b, e, v);
}

// A field, spaces around it taken off; a leading "+" is allowed, and with
// decimalComma a "," stands for the decimal point.
struct Field {
    const char *b;
    const char *e;
};

bool parseField(Field f, bool decimalComma, bool asDouble, double &v)
{
    const auto read = asDouble ? readDouble : readValue;
    while (f.b < f.e && (*f.b == ' '))
        ++f.b;
    while (f.e > f.b && (f.e[-1] == ' '))
        --f.e;
    if (f.b < f.e && *f.b == '+' && f.e - f.b > 1 && f.b[1] != '-')
        ++f.b;
    if (decimalComma) {
        if (const void *comma = std::memchr(f.b, ',', std::size_t(f.e - f.b))) {
            char buf[80];
            const qsizetype n = f.e - f.b;
            if (n > qsizetype(sizeof buf))
                return false;
            std::memcpy(buf, f.b, std::size_t(n));
            buf[static_cast<const char *>(comma) - f.b] = '.';
            return read(buf, buf + n, v);
        }
    }
    return read(f.b, f.e, v);
}

bool blankField(Field f)
{
    for (const char *p = f.b; p < f.e; ++p)
        if (*p != ' ')
            return false;
    return true;
}

// What reading one stretch of the file's rows found.
struct ChunkResult {
    qint64 lines = 0; // lines read, blank ones included
    qint64 rows = 0;
    double xMin = std::numeric_limits<double>::infinity();
    double xMax = -std::numeric_limits<double>::infinity();
    YRange y;
    // The first bad line: its number within the stretch (from 1), and the message.
    qint64 errorLine = 0;
    QString error;
    const char *errorBegin = nullptr;
    const char *errorEnd = nullptr;
    bool noRoom = false; // the history refused a point
    // (packet, time_s) of each row of our recording whose time is a number.
    std::vector<std::pair<double, double>> times;
};

const char *lineEnd(const char *from, const char *end)
{
    const void *nl = std::memchr(from, '\n', std::size_t(end - from));
    return nl ? static_cast<const char *>(nl) : end;
}

const char *textEnd(const char *b, const char *e)
{
    return e > b && e[-1] == '\r' ? e - 1 : e;
}

// One trace's points of a later stretch of the file, held compactly in
// ordinary memory until they are appended after the earlier stretches'
// points: a float per point, with the x of consecutive whole numbers kept as
// runs and the values that are no float kept aside.
class PendingTrace {
public:
    void Append(double x, double y)
    {
        const qsizetype i = qsizetype(m_y.size());
        if (m_runs.empty() || x != m_nextX || std::signbit(x) != std::signbit(m_nextX))
            m_runs.push_back({i, x});
        m_nextX = x + 1;
        const float f = float(y);
        m_y.push_back(f);
        if (!(double(f) == y))
            m_doubles.push_back({i, y});
    }
    void MarkLastNull() { m_gaps.push_back(qsizetype(m_y.size()) - 1); }
    qint64 Count() const { return qint64(m_y.size()); }

    // Appends the points, in order, to out (Append and MarkLastNull).
    template <typename Out>
    void AppendTo(Out &out) const
    {
        std::size_t run = 0, dbl = 0, gap = 0;
        for (qsizetype i = 0; i < qsizetype(m_y.size()); ++i) {
            if (run + 1 < m_runs.size() && m_runs[run + 1].first == i)
                ++run;
            const double x = m_runs[run].x0 + double(i - m_runs[run].first);
            double y = double(m_y[std::size_t(i)]);
            if (dbl < m_doubles.size() && m_doubles[dbl].first == i)
                y = m_doubles[dbl++].second;
            out.Append(x, y);
            if (gap < m_gaps.size() && m_gaps[gap] == i) {
                out.MarkLastNull();
                ++gap;
            }
        }
    }

private:
    struct Run {
        qsizetype first; // the run's first point
        double x0;
    };
    std::vector<float> m_y;
    std::vector<Run> m_runs;
    std::vector<std::pair<qsizetype, double>> m_doubles;
    std::vector<qsizetype> m_gaps;
    double m_nextX = 0;
};

struct Layout {
    char sep = ',';
    bool decimalComma = false;
    int width = 0;
    int xColumn = 0;
    // A recording of our dialect with its eight channels in volts: each
    // line is read by the dialect's strict reader first.
    bool strict = false;
    // Each trace's unit, from its header field: its values go back to volts.
    std::vector<ChannelUnit> units;
    // Per column: its values are doubles (a unit's), never taken for floats.
    std::vector<char> doubles;
    double Volts(std::size_t trace, double value) const
    {
        return VoltsOfValue(units[trace], value);
    }
};

// Reads the rows in [p, end) into traces (one sink per trace column, each with
// Append and MarkLastNull). done counts the bytes read so far; every few
// megabytes goOn() is asked whether to go on. Reading stops at the first bad line.
template <typename Sink, typename GoOn>
void readRows(const char *p, const char *end, const Layout &l, const std::vector<Sink *> &traces,
              ChunkResult &r, std::atomic<qint64> &done, GoOn goOn)
{
    const auto columns = static_cast<std::size_t>(l.width);
    std::vector<Field> fields(columns);
    std::vector<double> values(columns);
    std::vector<char> gaps(columns);
    const char *reported = p;
    // Every few megabytes: false when reading is to stop.
    auto progressed = [&] {
        done += p - reported;
        reported = p;
        // A point the history had no room for was refused: reading on
        // would only fill what is left.
        for (const Sink *t : traces)
            if (t->Count() != r.rows) {
                r.noRoom = true;
                return false;
            }
        return bool(goOn());
    };
    auto bad = [&](const char *lb, const char *le, QString what) {
        r.errorLine = r.lines;
        r.error = std::move(what);
        r.errorBegin = lb;
        r.errorEnd = le;
    };
    while (p < end) {
        const char *nl = lineEnd(p, end);
        ++r.lines;
        const char *lb = p;
        const char *le = textEnd(p, nl);
        p = nl < end ? nl + 1 : end;
        if (le == lb)
            continue;

        // A line as our recorder writes it; any other (a hand-edited one,
        // a gap) is read field by field below, which names what is wrong.
        if (l.strict) {
            if (const std::optional<CsvPacketLine> line = ReadCsvLine(QByteArrayView(lb, le))) {
                const double x = double(line->number);
                if (std::isfinite(line->timeS))
                    r.times.emplace_back(x, line->timeS);
                r.xMin = std::min(r.xMin, x);
                r.xMax = std::max(r.xMax, x);
                for (std::size_t t = 0; t < traces.size(); ++t) {
                    const double y = double(line->values[t]);
                    traces[t]->Append(x, y);
                    r.y.Add(y);
                }
                ++r.rows;
                if (p - reported >= ProgressStep && !progressed())
                    return;
                continue;
            }
        }

        // Cut the line into fields.
        int n = 0;
        const char *f = lb;
        for (const char *q = lb;; ++q) {
            if (q == le || *q == l.sep) {
                if (n == l.width)
                    return bad(lb, le, QStringLiteral("has more fields than the header's %1").arg(l.width));
                fields[std::size_t(n++)] = {f, q};
                if (q == le)
                    break;
                f = q + 1;
            }
        }
        if (n != l.width)
            return bad(lb, le, QStringLiteral("has %1 field%2 where the header has %3")
                                   .arg(n)
                                   .arg(n == 1 ? "" : "s")
                                   .arg(l.width));

        for (int c = 0; c < l.width; ++c) {
            const Field fc = fields[std::size_t(c)];
            gaps[std::size_t(c)] = 0;
            if (c != l.xColumn && blankField(fc)) {
                gaps[std::size_t(c)] = 1;
                continue;
            }
            if (!parseField(fc, l.decimalComma, l.doubles[std::size_t(c)], values[std::size_t(c)]))
                return bad(lb, le, QStringLiteral("field %1 is not a number").arg(c + 1));
        }

        const double x = values[std::size_t(l.xColumn)];
        if (!std::isfinite(x))
            return bad(lb, le, QStringLiteral("field %1 (x) is not a finite number").arg(l.xColumn + 1));
        r.xMin = std::min(r.xMin, x);
        r.xMax = std::max(r.xMax, x);
        if (l.xColumn == 1 && !gaps[0] && std::isfinite(values[0]))
            r.times.emplace_back(x, values[0]);
        for (std::size_t t = 0; t < traces.size(); ++t) {
            const std::size_t c = std::size_t(l.xColumn) + 1 + t;
            if (gaps[c]) {
                traces[t]->Append(x, 0);
                traces[t]->MarkLastNull();
            } else {
                const double y = l.Volts(t, values[c]);
                traces[t]->Append(x, y);
                if (std::isfinite(y))
                    r.y.Add(y);
            }
        }
        ++r.rows;
        if (p - reported >= ProgressStep && !progressed())
            return;
    }
    done += p - reported;
}

// Where to cut [b, e) into n stretches of whole lines.
std::vector<const char *> cuts(const char *b, const char *e, int n)
{
    std::vector<const char *> at{b};
    for (int i = 1; i < n; ++i) {
        const char *c = b + (e - b) * i / n;
        c = std::max(c, at.back());
        c = lineEnd(c, e);
        at.push_back(c < e ? c + 1 : e);
    }
    at.push_back(e);
    return at;
}

} // namespace

namespace CsvRecordingReader {

qint64 MemoryNeeded(qint64 textBytes)
{
    // The text itself, and the later stretches' compact buffers: a field
    // takes at least two bytes of text and four of buffer.
    return textBytes * 3;
}

std::optional<CsvRecording> Read(QByteArrayView text, const std::function<bool(qint64)> &progress)
{
    const char *const begin = text.data();
    const char *const end = begin + text.size();
    const char *p = begin;
    if (end - p >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0)
        p += 3; // a byte order mark

    // The header: the first line that is not blank.
    qint64 headerLine = 0;
    const char *hb = p, *he = p;
    while (p < end) {
        const char *nl = lineEnd(p, end);
        ++headerLine;
        hb = p;
        he = textEnd(p, nl);
        p = nl < end ? nl + 1 : end;
        if (he > hb)
            break;
    }
    if (he == hb)
        throw ECsvError(QStringLiteral("The file is empty: a recording starts with a header line"));
    // A NUL is in no text file; it would cut the line's quote short.
    if (const void *nul = std::memchr(begin, 0, std::size_t(end - begin))) {
        const char *at = static_cast<const char *>(nul);
        throw ECsvError(QStringLiteral("Line %1 holds a NUL byte: it is not a text file")
                            .arg(1 + std::count(begin, at, '\n')));
    }

    Layout l;
    l.sep = separatorOf(hb, he);
    l.decimalComma = l.sep == ';';
    // The width is counted before any title is made: a header alone must not
    // make millions of traces.
    const qint64 width = fieldCount(hb, he, l.sep);
    const QStringList first = headerFields(hb, he, l.sep, 2);
    const bool ours = width >= 2 && first[0] == QLatin1String("time_s") && first[1] == QLatin1String("packet");
    l.xColumn = ours ? 1 : 0;
    if (const qint64 columns = width - l.xColumn - 1; columns > CsvRecordingReader::MostColumns)
        throw ECsvError(QStringLiteral("Its header has %1 data columns; at most %2 can be opened")
                            .arg(columns)
                            .arg(CsvRecordingReader::MostColumns));
    // Our recording's titles as our dialect quotes them; a header it refuses
    // (a quote not closed) is read as any other.
    QStringList titles = headerFields(hb, he, l.sep);
    if (ours && IsCsvRecordingHeader(QByteArrayView(hb, he)))
        if (const std::optional<QStringList> dialect = ReadCsvHeader(QByteArrayView(hb, he)))
            titles = QStringList{titles[0], titles[1]} + *dialect;
    l.width = int(titles.size());
    l.doubles.assign(std::size_t(l.width), 0);

    CsvRecording r;
    r.xTitle = titles[l.xColumn];
    r.packetColumns = ours;
    r.channels = std::make_shared<PlotChannels>();
    std::vector<PlotChannel *> traces;
    for (int c = l.xColumn + 1; c < l.width; ++c) {
        // "Force (N; gain=10; offset=0)": the title and the unit.
        const CsvChannelField field = ReadCsvChannelField(titles[c]);
        const QString title = field.title.isEmpty() ? QStringLiteral("Column %1").arg(c + 1) : field.title;
        PlotChannel &channel = r.channels->Add(title);
        channel.SetUnit(field.unit);
        traces.push_back(&channel);
        l.units.push_back(field.unit);
        l.doubles[std::size_t(c)] = !field.unit.IsVolts();
    }
    l.strict = ours && l.sep == ',' && l.width == 2 + CsvChannels
        && std::none_of(l.doubles.begin(), l.doubles.end(), [](char d) { return d; });

    // A large file is read in stretches of whole lines side by side: the
    // first straight into the channels, the others into compact buffers of
    // their own that are appended after it in order.
    constexpr qint64 BytesPerThread = 16 << 20;
    const int threads = int(std::clamp<qint64>((end - p) / BytesPerThread, 1,
                                               std::clamp(QThread::idealThreadCount() - 1, 1, 8)));
    const std::vector<const char *> at = cuts(p, end, threads);
    const auto stretches = static_cast<std::size_t>(threads);
    std::vector<ChunkResult> results(stretches);
    std::vector<std::vector<PendingTrace>> pending(stretches);
    std::atomic<qint64> done{p - begin};
    std::atomic<bool> cancel{false}; // by the caller: nothing is returned
    std::atomic<bool> refused{false}; // a bad line in the first stretch: the rest need not be read
    std::vector<std::atomic<bool>> finished(stretches);
    {
        std::vector<std::jthread> workers;
        for (int i = 1; i < threads; ++i) {
            pending[std::size_t(i)].resize(traces.size());
            workers.emplace_back([&, i] {
                std::vector<PendingTrace *> sinks;
                for (PendingTrace &t : pending[std::size_t(i)])
                    sinks.push_back(&t);
                readRows(at[std::size_t(i)], at[std::size_t(i) + 1], l, sinks, results[std::size_t(i)], done,
                         [&] { return !cancel && !refused; });
                finished[std::size_t(i)] = true;
            });
        }
        // This thread reads the first stretch and reports progress for all.
        auto report = [&] {
            if (progress && !progress(done))
                cancel = true;
            return !cancel;
        };
        readRows(at[0], at[1], l, traces, results[0], done, report);
        refused = !results[0].error.isEmpty() || results[0].noRoom;
        for (int i = 1; i < threads; ++i)
            while (!finished[std::size_t(i)]) {
                report();
                QThread::msleep(20);
            }
    }
    if (cancel)
        return std::nullopt;

    // The first bad line in file order raises; lines are counted from the file's first.
    qint64 lines = headerLine;
    for (const ChunkResult &c : results) {
        if (!c.error.isEmpty())
            fail(lines + c.errorLine, c.error, c.errorBegin, c.errorEnd);
        lines += c.lines;
    }
    for (const ChunkResult &c : results)
        if (c.noRoom)
            throw ECsvError(QStringLiteral("There is no room left in the history to hold all of its rows"));

    std::vector<std::pair<double, double>> times;
    for (ChunkResult &c : results) {
        times.insert(times.end(), c.times.begin(), c.times.end());
        c.times = {};
    }
    if (!times.empty())
        r.channels->SetTimeline(std::make_shared<RecordingTimeline>(std::move(times)));
    for (const ChunkResult &c : results) {
        r.rows += c.rows;
        r.xMin = std::min(r.xMin, c.xMin);
        r.xMax = std::max(r.xMax, c.xMax);
        r.y.Add(c.y);
    }
    // The other stretches' points go after the first's, several traces at a
    // time: while the file is read no view follows the channels, so a trace's
    // append touches only its own store (and the arena, which takes its own lock).
    if (threads > 1) {
        std::atomic<std::size_t> next{0};
        auto append = [&] {
            for (std::size_t t; (t = next++) < traces.size();)
                for (std::size_t i = 1; i < stretches; ++i) {
                    pending[i][t].AppendTo(*traces[t]);
                    pending[i][t] = {};
                }
        };
        std::vector<std::jthread> helpers;
        for (int i = 1; i < threads; ++i)
            helpers.emplace_back(append);
        append();
    }
    // A point the history had no room for was refused: the recording is
    // not held whole, so none of it is.
    for (const PlotChannel *t : traces)
        if (t->Count() != r.rows)
            throw ECsvError(QStringLiteral("There is no room left to hold all of its %1 rows").arg(r.rows));
    if (progress && !progress(end - begin))
        return std::nullopt;
    return r;
}

} // namespace CsvRecordingReader
