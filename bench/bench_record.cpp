// Recording: the writer's CSV throughput, the text formatting alone, and the
// cost the receiving thread pays for each packet it hands to a recording.
//
// BM_CsvWriter writes into VARNEL_BENCH_DIR (default /tmp): point it at the
// disk to measure; the figure is the file's bytes over the time from the first
// packet queued to the file synced and closed.
#include "CsvDialect.h"
#include "BoardPacket.h"
#include "SampleScale.h"
#include "Recorder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <benchmark/benchmark.h>
#include <vector>

namespace {

std::vector<DecodedPacket> packets(int n)
{
    std::vector<DecodedPacket> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        v[i].number = quint64(i);
        v[i].readTimeNs = qint64(i) * 10'000;
        for (int k = 0; k < 8; ++k)
            v[i].values[k] = ScaleSample(qint32((i * 7919 + k * 1'000'003) % 16'777'216) - 8'388'608);
    }
    return v;
}

void BM_CsvFormat(benchmark::State &state)
{
    const auto v = packets(4096);
    char line[MaxCsvLineSize];
    qint64 bytes = 0;
    std::size_t i = 0;
    for (auto _ : state) {
        const DecodedPacket &p = v[i++ & 4095];
        char *end = WriteCsvLine(line, p.readTimeNs / 1000, p.number, p.values.data());
        benchmark::DoNotOptimize(line);
        bytes += end - line;
    }
    state.SetBytesProcessed(bytes);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CsvFormat);

// The same with four channels in units of their own, written as doubles.
void BM_CsvFormatScaled(benchmark::State &state)
{
    const auto v = packets(4096);
    QList<ChannelUnit> units(8);
    units[0] = {"N", 10, 0};
    units[2] = {"degC", 100, -273.15};
    units[4] = {"g", 1.0 / 3, 0};
    units[6] = {"m", -2.5e-3, 1};
    const CsvScales scales = CsvScalesOf(units);
    char line[MaxCsvLineSize];
    qint64 bytes = 0;
    std::size_t i = 0;
    for (auto _ : state) {
        const DecodedPacket &p = v[i++ & 4095];
        char *end = WriteCsvLine(line, p.readTimeNs / 1000, p.number, p.values.data(), scales);
        benchmark::DoNotOptimize(line);
        bytes += end - line;
    }
    state.SetBytesProcessed(bytes);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CsvFormatScaled);

void BM_CsvWriter(benchmark::State &state)
{
    const QString dir = qEnvironmentVariable("VARNEL_BENCH_DIR", QDir::tempPath());
    const QString name = dir + QStringLiteral("/varnel-bench-record.csv");
    const int count = int(state.range(0));
    const auto v = packets(count);
    qint64 bytes = 0;
    for (auto _ : state) {
        Recorder rec;
        Recorder::Options o;
        o.fileName = name;
        o.titles = QStringList{"1", "2", "3", "4", "5", "6", "7", "8"};
        o.queueBytes = qsizetype(count) * 48 * 2;
        QElapsedTimer t;
        t.start();
        rec.Start(o);
        for (const DecodedPacket &p : v)
            rec.AddPacket(p);
        rec.Stop();
        state.SetIterationTime(double(t.nsecsElapsed()) * 1e-9);
        bytes += QFile(name).size();
    }
    QFile::remove(name);
    state.SetBytesProcessed(bytes);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_CsvWriter)->Arg(2'000'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// What the receiving thread spends per packet while a recording runs (the
// writer busy at the same time), beside the same loop without a recording.
// A million packets fit the queue, so every one is really queued.
void BM_AddPacket(benchmark::State &state)
{
    const bool recording = state.range(0) != 0;
    const auto v = packets(4096);
    Recorder rec;
    if (recording) {
        Recorder::Options o;
        o.fileName = qEnvironmentVariable("VARNEL_BENCH_DIR", QDir::tempPath())
            + QStringLiteral("/varnel-bench-add.csv");
        rec.Start(o);
    }
    std::size_t i = 0;
    for (auto _ : state) {
        rec.AddPacket(v[i++ & 4095]);
        benchmark::ClobberMemory();
    }
    try {
        rec.Stop();
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AddPacket)->Arg(0)->Arg(1)->Iterations(1'000'000);

} // namespace

BENCHMARK_MAIN();
