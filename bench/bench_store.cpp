// Channel store files with 10 million live-like points: building the text,
// parsing it, and the whole save and load through the file system.
#include "ChannelPoints.h"
#include "ChannelStoreFile.h"
#include "ChannelStoreText.h"
#include "BoardPacket.h"
#include "SampleScale.h"
#include "PlotModel.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <vector>

namespace {

constexpr qsizetype PointCount = 10'000'000;

// Keeps its points in a plain vector, so that a benchmark's time is mostly the text and file work.
// The vector is public because BM_ReadStoreText and plotChannel reach into it directly.
class VectorChannel : public ChannelPoints {
public:
    qsizetype Count() const override { return qsizetype(points.size()); }
    PlotPoint Point(qsizetype i) const override { return points[size_t(i)]; }
    void Append(double x, double y) override { points.push_back({x, y, false}); }
    // Needs an Append before it: back() of an empty vector is undefined.
    void MarkLastNull() override { points.back().null = true; }
    void Clear() override { points = {}; }

    std::vector<PlotPoint> points;
};

// x the running packet number, y scaled samples spread over the whole range.
const VectorChannel &liveChannel()
{
    // Built by the first call and kept for the whole run, so the benchmarks share one set of
    // points.
    static const VectorChannel channel = [] {
        VectorChannel c;
        c.points.reserve(PointCount);
        quint32 raw = 12345;
        for (qsizetype i = 0; i < PointCount; ++i) {
            // raw is unsigned, so the multiply and add wrap modulo 2^32. The fixed start value
            // gives the same points in each run.
            raw = raw * 1664525u + 1013904223u;
            // x wraps like a 16-bit number: point 65536 has x 0 again. The shift leaves 24 bits,
            // the range SignExtend24 takes: 0xFFFFFF becomes -1.
            c.Append(double(i % 65536), double(ScaleSample(SignExtend24(qint32(raw >> 8)))));
        }
        return c;
    }();
    return channel;
}

// Serves as the parser's input and as the byte count behind the other benchmarks' throughput.
const QByteArray &liveText()
{
    static const QByteArray text = ChannelStoreText(liveChannel(), '.');
    return text;
}

void BM_StoreText(benchmark::State &state)
{
    const VectorChannel &channel = liveChannel();
    for (auto _ : state)
        benchmark::DoNotOptimize(ChannelStoreText(channel, '.'));
    // Asked for after the loop, so that building the text here for the first time is not measured.
    state.SetBytesProcessed(state.iterations() * liveText().size());
    state.SetItemsProcessed(state.iterations() * PointCount);
}

void BM_ReadStoreText(benchmark::State &state)
{
    const QByteArray &text = liveText();
    VectorChannel channel;
    for (auto _ : state) {
        // Empties the vector but keeps its capacity, so that a pass need not begin with a fresh
        // allocation.
        channel.points.clear();
        ReadChannelStoreText(text, channel, '.');
        benchmark::DoNotOptimize(channel.points.data());
    }
    state.SetBytesProcessed(state.iterations() * text.size());
    state.SetItemsProcessed(state.iterations() * PointCount);
}

void BM_SaveFile(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("Channel1.cfg"));
    // Each pass saves under the same name, so from the second on the file is already there.
    for (auto _ : state)
        SaveChannelFile(liveChannel(), name, '.');
    state.SetBytesProcessed(state.iterations() * liveText().size());
    state.SetItemsProcessed(state.iterations() * PointCount);
}

void BM_LoadFile(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("Channel1.cfg"));
    // Written before the loop, so that only loading is timed.
    SaveChannelFile(liveChannel(), name, '.');
    VectorChannel channel;
    for (auto _ : state) {
        LoadChannelFile(channel, name, true, '.');
        benchmark::DoNotOptimize(channel.points.data());
    }
    state.SetBytesProcessed(state.iterations() * liveText().size());
    state.SetItemsProcessed(state.iterations() * PointCount);
}

// The same with a channel of the plot itself, whose appends track the axes
// and mark the plot changed.
ChannelPoints &plotChannel(PlotModel &plot)
{
    // The reference belongs to plot, which must outlive it. The points are added to what the
    // channel already holds, so a plot is filled once.
    ChannelPoints &channel = plot.Channel(0);
    for (const PlotPoint &p : liveChannel().points)
        channel.Append(p.x, p.y);
    return channel;
}

void BM_PlotChannelSave(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("Channel1.cfg"));
    PlotModel plot;
    const ChannelPoints &channel = plotChannel(plot);
    for (auto _ : state)
        SaveChannelFile(channel, name, '.');
    state.SetBytesProcessed(state.iterations() * liveText().size());
    state.SetItemsProcessed(state.iterations() * PointCount);
}

void BM_PlotChannelLoad(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("Channel1.cfg"));
    // Saved from the vector channel, so the plot itself has been given no points when the first
    // load starts. Set beside BM_LoadFile, the times show what the plot's own channel adds.
    SaveChannelFile(liveChannel(), name, '.');
    PlotModel plot;
    ChannelPoints &channel = plot.Channel(0);
    for (auto _ : state)
        LoadChannelFile(channel, name, true, '.');
    state.SetBytesProcessed(state.iterations() * liveText().size());
    state.SetItemsProcessed(state.iterations() * PointCount);
}

} // namespace

// Real time counts the waits for the file system, which CPU time would leave out.
BENCHMARK(BM_StoreText)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadStoreText)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlotChannelSave)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlotChannelLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
