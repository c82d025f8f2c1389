// The plot's hot paths: painting the live window and the zoomed-out view with
// little and with much history held, appending points, and the memory a point
// costs. Eight channels, fed as the decoder feeds them: x the 16-bit sample
// counter (so long runs wrap), y a float.
#include "PlotModel.h"
#include "PlotRenderer.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <unistd.h>

namespace {

constexpr int Channels = 8;

float sample(int k, qint64 i)
{
    return float(2.2 * std::sin(double(i) * (0.05 + 0.01 * k) + k) + 0.05 * std::sin(double(i) * 1.7));
}

// wrap: x is the 16-bit counter, as live data has it; otherwise x = i, as a
// history without a wrap (or loaded from store files) has it.
void feed(PlotModel &m, qint64 points, bool wrap)
{
    for (qint64 i = 0; i < points; ++i)
        for (int k = 0; k < Channels; ++k) {
            if (wrap)
                m.Feed(k, quint16(i), sample(k, i), true);
            else
                m.Channel(k).Append(double(i), double(sample(k, i)));
        }
}

qint64 residentBytes()
{
    long pages = 0, resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return qint64(resident) * sysconf(_SC_PAGESIZE);
}

// One model per history, built once and shared by the paint benchmarks.
PlotModel &model(qint64 points, bool wrap = true)
{
    static std::map<std::pair<qint64, bool>, std::unique_ptr<PlotModel>> models;
    auto &slot = models[{points, wrap}];
    if (!slot) {
        slot = std::make_unique<PlotModel>();
        feed(*slot, points, wrap);
    }
    return *slot;
}

// (d) bytes a live point costs, from the process's resident memory.
void BM_BytesPerLivePoint(benchmark::State &state)
{
    const qint64 points = state.range(0);
    for (auto _ : state) {
        const qint64 before = residentBytes();
        PlotModel &m = model(points);
        const qint64 after = residentBytes();
        state.counters["bytes_per_point"] = double(after - before) / double(points * Channels);
        qint64 held = 0;
        for (int k = 0; k < Channels; ++k)
            held += m.Channel(k).Points().BytesHeld();
        state.counters["held_per_point"] = double(held) / double(points * Channels);
    }
    state.SetItemsProcessed(points * Channels);
}
BENCHMARK(BM_BytesPerLivePoint)->Arg(10'000'000)->Iterations(1)->Unit(benchmark::kMillisecond);

// Renders frame after frame; beforeFrame, if given, changes the model first.
void render(benchmark::State &state, PlotModel &m, QSize size, const std::function<void(qint64)> &beforeFrame = {})
{
    QImage img(size, QImage::Format_RGB32);
    PlotRenderer renderer;
    qint64 frame = 0;
    for (auto _ : state) {
        if (beforeFrame)
            beforeFrame(frame++);
        QPainter p(&img);
        renderer.Render(p, img.rect(), m);
        p.end();
        benchmark::DoNotOptimize(img.constBits());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * img.sizeInBytes());
}

// (a) the live window: the last 100 samples, where tracking leaves the X axis.
// With the counter wrapped, the earlier passes lie under the same 100 x.
void BM_PaintLiveWindow(benchmark::State &state)
{
    PlotModel &m = model(state.range(0), state.range(1) != 0);
    render(state, m, QSize(int(state.range(2)), int(state.range(3))));
}

// (a) as the window scrolls: each frame one sample further on, so nothing
// drawn for the last frame's view holds for this one.
void BM_PaintLiveScroll(benchmark::State &state)
{
    PlotModel &m = model(state.range(0), state.range(1) != 0);
    const double xMin = m.XAxis().Min();
    render(state, m, QSize(int(state.range(2)), int(state.range(3))),
           [&m, xMin](qint64 frame) { m.XAxis().SetMin(xMin - double(frame & 1)); });
    m.XAxis().SetMin(xMin);
}

// (b) fully zoomed out: every x the channels hold.
void BM_PaintZoomedOut(benchmark::State &state)
{
    const qint64 points = state.range(0);
    const bool wrap = state.range(1) != 0;
    PlotModel &m = model(points, wrap);
    const double xMin = m.XAxis().Min(), xSpan = m.XAxis().Span();
    const double yMin = m.YAxis().Min(), ySpan = m.YAxis().Span();
    m.XAxis().SetMin(0);
    m.XAxis().SetSpan(double((wrap ? std::min<qint64>(points, 65536) : points) - 1));
    render(state, m, QSize(int(state.range(2)), int(state.range(3))));
    m.XAxis().SetMin(xMin);
    m.XAxis().SetSpan(xSpan);
    m.YAxis().SetMin(yMin);
    m.YAxis().SetSpan(ySpan);
}

void sizes(benchmark::internal::Benchmark *b)
{
    for (auto [points, wrap] : {std::pair<qint64, int>{1'000, 1}, {100'000, 1}, {10'000'000, 1}, {10'000'000, 0}})
        for (auto [w, h] : {std::pair{585, 497}, std::pair{1920, 1080}})
            b->Args({points, wrap, w, h});
    b->ArgNames({"points", "wrap", "w", "h"})->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_PaintLiveWindow)->Apply(sizes);
BENCHMARK(BM_PaintLiveScroll)->Apply(sizes);
BENCHMARK(BM_PaintZoomedOut)->Apply(sizes);

// (c) appending through the feed: one packet is eight points.
void BM_AppendPackets(benchmark::State &state)
{
    PlotModel m;
    qint64 i = 0;
    for (auto _ : state) {
        for (int k = 0; k < Channels; ++k)
            m.Feed(k, quint16(i), float(i & 1023) * 0.001f, true);
        // Start over now and then so memory stays bounded.
        if (++i == 20'000'000) {
            for (int k = 0; k < Channels; ++k)
                m.Channel(k).Clear();
            i = 0;
        }
    }
    state.SetItemsProcessed(state.iterations() * Channels);
    state.SetBytesProcessed(state.iterations() * Channels * qint64(sizeof(float)));
}
BENCHMARK(BM_AppendPackets);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
