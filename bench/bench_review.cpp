// Opening a recording for review: a CSV in the recording format (time,
// packet number, eight channels as shortest float texts) read from the file
// system into the plot's point stores. Bytes per second read (wall clock),
// and bytes held per point afterwards. VARNEL_BENCH_CSV_MB sets the file's size
// (default 1024). Mapped (the reader alone) beside read as Open Recording
// reads it (copied with ordinary reads, its cost checked first), and a
// recording with four channels in units of their own (values as doubles).
#include "CsvDialect.h"
#include "CsvRecording.h"
#include "BoardPacket.h"
#include "PageArena.h"
#include "RecordingFile.h"
#include "SampleScale.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>
#include <charconv>
#include <cstdlib>

namespace {

qint64 fileBytes()
{
    const char *mb = std::getenv("VARNEL_BENCH_CSV_MB");
    return qint64(mb ? std::atoll(mb) : 1024) << 20;
}

// Written once per size and kept in the temporary folder between runs.
QString recordingFile()
{
    const qint64 size = fileBytes();
    const QString name = QDir::temp().filePath(QStringLiteral("varnel-bench-review-%1.csv").arg(size >> 20));
    if (QFileInfo(name).size() >= size)
        return name;
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    QByteArray chunk = "time_s,packet,Channel 1,Channel 2,Channel 3,Channel 4,Channel 5,Channel 6,Channel 7,Channel 8\n";
    quint32 raw = 12345;
    qint64 written = 0;
    char buf[64];
    for (quint64 packet = 0; written < size; ++packet) {
        auto *e = std::to_chars(buf, buf + sizeof buf, double(packet) * 1e-5, std::chars_format::fixed, 6).ptr;
        *e++ = ',';
        e = std::to_chars(e, buf + sizeof buf, packet).ptr;
        chunk.append(buf, e - buf);
        for (int k = 0; k < 8; ++k) {
            raw = raw * 1664525u + 1013904223u;
            chunk += ',';
            e = std::to_chars(buf, buf + sizeof buf, ScaleSample(SignExtend24(qint32(raw >> 8)))).ptr;
            chunk.append(buf, e - buf);
        }
        chunk += '\n';
        if (chunk.size() > (1 << 20)) {
            written += f.write(chunk);
            chunk.clear();
        }
    }
    f.write(chunk);
    return name;
}

// The same packets as the recorder writes them with four channels scaled.
QString scaledRecordingFile()
{
    const qint64 size = fileBytes();
    const QString name = QDir::temp().filePath(QStringLiteral("varnel-bench-review-scaled-%1.csv").arg(size >> 20));
    if (QFileInfo(name).size() >= size)
        return name;
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    QList<ChannelUnit> units(8);
    for (int k = 0; k < 8; k += 2)
        units[k] = {"N", 10.0 + k, -0.25 * k};
    QStringList titles;
    for (int k = 0; k < 8; ++k)
        titles << QStringLiteral("Channel %1").arg(k + 1);
    const CsvScales scales = CsvScalesOf(units);
    QByteArray chunk = CsvHeader(titles, units);
    quint32 raw = 12345;
    qint64 written = 0;
    char line[MaxCsvLineSize];
    for (quint64 packet = 0; written < size; ++packet) {
        float values[8];
        for (float &v : values) {
            raw = raw * 1664525u + 1013904223u;
            v = ScaleSample(SignExtend24(qint32(raw >> 8)));
        }
        chunk.append(line, WriteCsvLine(line, qint64(packet) * 10, packet, values, scales) - line);
        if (chunk.size() > (1 << 20)) {
            written += f.write(chunk);
            chunk.clear();
        }
    }
    f.write(chunk);
    return name;
}

void BM_OpenRecording(benchmark::State &state)
{
    const QString name = state.range(0) ? scaledRecordingFile() : recordingFile();
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly))
        std::abort();
    const qint64 size = f.size();
    double bytesPerPoint = 0;
    for (auto _ : state) {
        const uchar *data = f.map(0, size);
        std::optional<CsvRecording> r =
            CsvRecordingReader::Read(QByteArrayView(reinterpret_cast<const char *>(data), size));
        f.unmap(const_cast<uchar *>(data));
        qint64 held = 0, points = 0;
        for (int k = 0; k < r->channels->Count(); ++k) {
            held += r->channels->Channel(k).Points().BytesHeld();
            points += r->channels->Channel(k).Count();
        }
        bytesPerPoint = double(held) / double(points);
        benchmark::DoNotOptimize(r);
        // Closing the review is not part of opening it.
        state.PauseTiming();
        r.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["bytes_per_point"] = bytesPerPoint;
}
BENCHMARK(BM_OpenRecording)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The same as Open Recording reads it: the file copied with ordinary reads
// (so it cannot change under the reader), its cost checked first. Beside the
// mapped reading above, the price of the copy.
void BM_ReadRecordingFile(benchmark::State &state)
{
    const QString name = recordingFile();
    const qint64 size = QFileInfo(name).size();
    for (auto _ : state) {
        RecordingRead r = ReadRecordingFile(name, PageArena::Default());
        if (!r.recording) {
            state.SkipWithError("the recording was refused");
            break;
        }
        benchmark::DoNotOptimize(r);
        state.PauseTiming();
        r.recording.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_ReadRecordingFile)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
