// The plot's hot paths: painting the live window and the zoomed-out view with
// little and with much history held, on bitmaps at device pixel ratio 1 and 2
// and as SVG and PDF; appending points, and the memory a point costs. Eight
// channels, fed as the decoder feeds them: x the sample counter, y a float.
#include "PageArena.h"
#include "PlotModel.h"
#include "PlotPicture.h"
#include "PlottedPackets.h"
#include "PlotRenderer.h"

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

constexpr int Channels = 8;

float sample(int k, qint64 i)
{
    return float(2.2 * std::sin(double(i) * (0.05 + 0.01 * k) + k) + 0.05 * std::sin(double(i) * 1.7));
}

void feed(PlotModel &m, qint64 points)
{
    for (qint64 i = 0; i < points; ++i)
        for (int k = 0; k < Channels; ++k)
            m.Channels().Append(k, double(i), sample(k, i));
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
PlotModel &model(qint64 points)
{
    static std::map<qint64, std::unique_ptr<PlotModel>> models;
    auto &slot = models[points];
    if (!slot) {
        slot = std::make_unique<PlotModel>();
        feed(*slot, points);
    }
    return *slot;
}

// Shows every x the channels hold while it lives.
class ZoomedOut {
public:
    explicit ZoomedOut(PlotModel &m, qint64 points) : m_model(m), m_min(m.XAxis().Min()), m_span(m.XAxis().Span())
    {
        m.XAxis().SetMin(0);
        m.XAxis().SetSpan(double(points - 1));
    }
    ~ZoomedOut()
    {
        m_model.XAxis().SetMin(m_min);
        m_model.XAxis().SetSpan(m_span);
    }

private:
    PlotModel &m_model;
    double m_min, m_span;
};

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

// Renders frame after frame onto a bitmap of size logical pixels at the
// device pixel ratio dpr; beforeFrame, if given, changes the model first.
void render(benchmark::State &state, PlotModel &m, QSize size, int dpr,
            const std::function<void(qint64)> &beforeFrame = {})
{
    QImage img(size * dpr, QImage::Format_RGB32);
    img.setDevicePixelRatio(dpr);
    PlotRenderer renderer;
    qint64 frame = 0;
    for (auto _ : state) {
        if (beforeFrame)
            beforeFrame(frame++);
        QPainter p(&img);
        renderer.Render(p, QRect(QPoint(0, 0), size), m);
        p.end();
        benchmark::DoNotOptimize(img.constBits());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * img.sizeInBytes());
}

// As the window gets its frames: onto a 32-bit image like a window's backing
// store, the still face from the renderer's image. With redraw (range 4) the
// frame is drawn whole into an image and copied instead, the way to compare.
void renderFrames(benchmark::State &state, PlotModel &m, QSize size, int dpr,
                  const std::function<void(qint64)> &beforeFrame = {})
{
    QImage window(size * dpr, QImage::Format_RGB32);
    window.setDevicePixelRatio(dpr);
    QImage whole(size * dpr, QImage::Format_RGB32);
    whole.setDevicePixelRatio(dpr);
    const bool redraw = state.range(4) != 0;
    const QRect rect(QPoint(0, 0), size);
    PlotRenderer renderer;
    qint64 frame = 0;
    for (auto _ : state) {
        if (beforeFrame)
            beforeFrame(frame++);
        QPainter p(&window);
        if (redraw) {
            QPainter wp(&whole);
            renderer.Render(wp, rect, m);
            wp.end();
            p.drawImage(QPointF(0, 0), whole);
        } else {
            renderer.Render(p, rect, m, PlotRenderer::Paint::Frame, renderer.MovingPart(rect, m, &window));
        }
        p.end();
        benchmark::DoNotOptimize(window.constBits());
    }
    state.SetItemsProcessed(state.iterations());
}

QSize sizeArg(const benchmark::State &state) { return QSize(int(state.range(1)), int(state.range(2))); }

// (a) the live window: the last 100 samples, where tracking leaves the X axis.
void BM_PaintLiveWindow(benchmark::State &state)
{
    render(state, model(state.range(0)), sizeArg(state), int(state.range(3)));
}

// (a) as the window scrolls: each frame one sample further on.
void BM_PaintLiveScroll(benchmark::State &state)
{
    PlotModel &m = model(state.range(0));
    const double xMin = m.XAxis().Min();
    render(state, m, sizeArg(state), int(state.range(3)),
           [&m, xMin](qint64 frame) { m.XAxis().SetMin(xMin - double(frame & 1)); });
    m.XAxis().SetMin(xMin);
}

// (b) fully zoomed out: every x the channels hold.
void BM_PaintZoomedOut(benchmark::State &state)
{
    const qint64 points = state.range(0);
    PlotModel &m = model(points);
    const ZoomedOut view(m, points);
    render(state, m, sizeArg(state), int(state.range(3)));
}

// The screen's frames: the live window as it scrolls by a sample per frame
// (the x axis moves on a fraction of a column), and zoomed out.
void BM_FrameLiveScroll(benchmark::State &state)
{
    PlotModel &m = model(state.range(0));
    const double xMin = m.XAxis().Min();
    renderFrames(state, m, sizeArg(state), int(state.range(3)),
                 [&m, xMin](qint64 frame) { m.XAxis().SetMin(xMin - double(frame & 1)); });
    m.XAxis().SetMin(xMin);
}

void BM_FrameZoomedOut(benchmark::State &state)
{
    const qint64 points = state.range(0);
    PlotModel &m = model(points);
    const ZoomedOut view(m, points);
    renderFrames(state, m, sizeArg(state), int(state.range(3)));
}

void sizes(benchmark::internal::Benchmark *b, bool dpr2)
{
    for (qint64 points : {1'000, 100'000, 10'000'000})
        for (auto [w, h] : {std::pair{585, 497}, std::pair{1920, 1080}})
            for (int dpr : {1, 2})
                if (dpr == 1 || dpr2)
                    b->Args({points, w, h, dpr});
    b->ArgNames({"points", "w", "h", "dpr"})->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_PaintLiveWindow)->Apply([](auto *b) { sizes(b, true); });
BENCHMARK(BM_PaintLiveScroll)->Apply([](auto *b) { sizes(b, false); });
BENCHMARK(BM_PaintZoomedOut)->Apply([](auto *b) { sizes(b, true); });
void frameSizes(benchmark::internal::Benchmark *b)
{
    for (qint64 points : {1'000, 10'000'000})
        for (auto [w, h] : {std::pair{585, 497}, std::pair{1920, 1080}})
            for (int dpr : {1, 2})
                for (int redraw : {0, 1})
                    b->Args({points, w, h, dpr, redraw});
    b->ArgNames({"points", "w", "h", "dpr", "redraw"})->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_FrameLiveScroll)->Apply(frameSizes);
BENCHMARK(BM_FrameZoomedOut)->Apply(frameSizes);
// A history of a long run: 100 million points a channel (columns then span
// whole pages of the point store).
BENCHMARK(BM_PaintZoomedOut)->Args({100'000'000, 585, 497, 1})->ArgNames({"points", "w", "h", "dpr"})
    ->Unit(benchmark::kMicrosecond);

// The same paints on a time axis beside a packet axis, alternated: the
// channels' x timed by the pipeline's own record of plotted packets (at
// 411 packets a second with a little jitter, the plot switch off for a
// second every 100,000 packets), each view over the same data.
PlotModel &timedView(qint64 points, bool seconds)
{
    static std::map<std::pair<qint64, bool>, std::unique_ptr<PlotModel>> views;
    static std::map<qint64, std::shared_ptr<PlottedPackets>> timelines;
    auto &slot = views[{points, seconds}];
    if (!slot) {
        PlotModel &base = model(points);
        auto &timeline = timelines[points];
        if (!timeline) {
            timeline = std::make_shared<PlottedPackets>(PageArena::Default());
            qint64 ns = 0;
            for (qint64 x = 0; x < points; ++x) {
                ns += 2'433'090 + (x % 7) * 1000 - 3000 + (x % 100'000 == 99'999 ? 1'000'000'000 : 0);
                timeline->Append(quint64(x), quint64(x), ns);
            }
            base.Channels().SetTimeline(timeline);
        }
        slot = std::make_unique<PlotModel>(base.SharedChannels());
        slot->TakeAxes(base);
        slot->PauseAll();
        slot->SetTimeAxis(seconds);
    }
    return *slot;
}

void BM_PaintAxis(benchmark::State &state)
{
    const qint64 points = state.range(0);
    PlotModel &m = timedView(points, state.range(4) != 0);
    const bool zoomedOut = state.range(5) != 0;
    PlotAxis &x = m.XAxis();
    const double min = x.Min(), span = x.Span();
    if (zoomedOut) {
        x.SetMin(m.AxisX(0));
        x.SetSpan(m.AxisX(double(points - 1)) - m.AxisX(0));
    }
    // Each frame a packet further on, as a live view scrolls: nothing of
    // the last frame's column edges can be kept.
    const double from = x.Min(), step = m.AxisX(1) - m.AxisX(0);
    render(state, m, sizeArg(state), int(state.range(3)),
           [&x, from, step](qint64 frame) { x.SetMin(from - step * double(frame & 1)); });
    x.SetMin(min);
    x.SetSpan(span);
}
void axisSizes(benchmark::internal::Benchmark *b)
{
    for (qint64 points : {100'000, 10'000'000})
        for (auto [w, h] : {std::pair{585, 497}, std::pair{1920, 1080}})
            for (int zoomedOut : {0, 1})
                for (int seconds : {0, 1})
                    b->Args({points, w, h, 1, seconds, zoomedOut});
    b->ArgNames({"points", "w", "h", "dpr", "seconds", "zoomedout"})->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_PaintAxis)->Apply(axisSizes);

// (b) zoomed out from a cold cache, as after a long run, when the receive
// path and the memo have used the caches since the last frame: whatever the
// view reads of the pages and their index comes from memory.
void BM_PaintZoomedOutCold(benchmark::State &state)
{
    const qint64 points = state.range(0);
    PlotModel &m = model(points);
    const ZoomedOut view(m, points);
    std::vector<char> other(std::size_t(64) << 20, 1);
    render(state, m, sizeArg(state), int(state.range(3)), [&](qint64 frame) {
        state.PauseTiming();
        for (std::size_t i = 0; i < other.size(); i += 64)
            other[i] = char(frame + qint64(i));
        benchmark::DoNotOptimize(other.data());
        state.ResumeTiming();
    });
}
BENCHMARK(BM_PaintZoomedOutCold)
    ->ArgsProduct({{1'000'000, 100'000'000}, {585}, {497}, {1}})
    ->ArgNames({"points", "w", "h", "dpr"})
    ->Unit(benchmark::kMicrosecond);

// (e) the zoomed-out view saved as SVG (0) or PDF (1), at the canvas's size.
void BM_ExportZoomedOut(benchmark::State &state)
{
    const qint64 points = state.range(0);
    PlotModel &m = model(points);
    const ZoomedOut view(m, points);
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray file = state.range(1) == 0 ? PlotPicture::Svg(m, QSize(585, 497))
                                                    : PlotPicture::Pdf(m, QSize(585, 497));
        bytes = file.size();
        benchmark::DoNotOptimize(file.constData());
    }
    state.counters["file_bytes"] = double(bytes);
}
BENCHMARK(BM_ExportZoomedOut)
    ->ArgsProduct({{1'000, 10'000'000}, {0, 1}})
    ->ArgNames({"points", "pdf"})
    ->Unit(benchmark::kMillisecond);

// A packet (eight points) through the feed per iteration; the channels
// start over now and then so memory stays bounded.
void appendPackets(benchmark::State &state, PlotModel &m)
{
    quint64 i = 0;
    for (auto _ : state) {
        for (int k = 0; k < Channels; ++k)
            m.Channels().Append(k, double(i), float(i & 1023) * 0.001f);
        if (++i % 20'000'000 == 0)
            for (int k = 0; k < Channels; ++k)
                m.Channel(k).Clear();
    }
    state.SetItemsProcessed(state.iterations() * Channels);
}

// (c) appending through the feed: one packet is eight points.
void BM_AppendPackets(benchmark::State &state)
{
    PlotModel m;
    appendPackets(state, m);
    state.SetBytesProcessed(state.iterations() * Channels * qint64(sizeof(float)));
}
BENCHMARK(BM_AppendPackets);

// (d) the same with a view filter on every channel: the filter's steps and
// the second series. 0 none, 1 low-pass, 2 band-stop at 50 Hz and its
// harmonics below half of 411 packets/s (four, eight sections), 3 moving
// average of 16.
void BM_AppendFilteredPackets(benchmark::State &state)
{
    const FilterSettings filters[] = {{},
                                {FilterKind::LowPass, 20, 50, 1, 1, 411},
                                {FilterKind::BandStop, 0, 50, 4, 1, 411},
                                {FilterKind::MovingAverage, 0, 50, 1, 16, 411}};
    PlotModel m;
    for (int k = 0; k < Channels; ++k)
        m.Channel(k).SetFilter(filters[state.range(0)]);
    appendPackets(state, m);
}
BENCHMARK(BM_AppendFilteredPackets)->ArgName("filter")->DenseRange(0, 3);

// (e) rebuilding a channel's filtered series from the first point (on the
// worker, waited for here), per point.
void BM_RebuildFilter(benchmark::State &state)
{
    PlotChannels channels;
    PlotChannel &c = channels.Add(QStringLiteral("c"));
    for (qint64 i = 0; i < state.range(0); ++i)
        c.Append(double(i), float(i & 1023) * 0.001f);
    double rate = 411;
    for (auto _ : state) {
        // A rate a little different each time, so every round is a change that rebuilds.
        c.SetFilter({FilterKind::BandStop, 0, 50, 4, 1, rate += 1e-3});
        c.WaitForFilter();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RebuildFilter)->Arg(10'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
