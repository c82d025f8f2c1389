// What a second view of the plot's channels costs. Per packet (eight
// appended points): the main view alone, after a second view was opened and
// closed again, and with a second view open; and the main view catching up
// as often as it paints. Per frame: the main view and a
// second view of the same channels drawn at the same size.
#include "PlotModel.h"
#include "PlotRenderer.h"

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>

namespace {

constexpr int Channels = 8;

enum class Second { None, Closed, Open };

// Appends packets; after each, between(i) with the packet's number.
template <class F>
void feedPackets(benchmark::State &state, PlotModel &m, F between)
{
    qint64 i = 0;
    for (auto _ : state) {
        for (int k = 0; k < Channels; ++k)
            m.Channels().Append(k, double(i), float(i & 1023) * 0.001f);
        between(i);
        // Start over now and then so memory stays bounded.
        if (++i == 20'000'000) {
            for (int k = 0; k < Channels; ++k)
                m.Channel(k).Clear();
            i = 0;
        }
    }
    state.SetItemsProcessed(state.iterations() * Channels);
}

void BM_FeedPacket(benchmark::State &state)
{
    PlotModel m;
    std::unique_ptr<PlotModel> second;
    if (Second(state.range(0)) != Second::None)
        second = std::make_unique<PlotModel>(m.SharedChannels());
    if (Second(state.range(0)) == Second::Closed)
        second.reset();
    feedPackets(state, m, [](qint64) {});
}
BENCHMARK(BM_FeedPacket)->ArgName("second")->Arg(int(Second::None))->Arg(int(Second::Closed))->Arg(int(Second::Open));

// The same with the view catching up before each frame: at 921600 bit/s
// about 3291 packets a second arrive, 55 in each sixtieth of a second. With
// the view never painting (above) it catches up when the channel list makes
// it; either way every point is tracked once.
void BM_FeedPacketPainted(benchmark::State &state)
{
    PlotModel m;
    feedPackets(state, m, [&m](qint64 i) {
        if (i % 55 == 54)
            benchmark::DoNotOptimize(m.XAxis().Min());
    });
}
BENCHMARK(BM_FeedPacketPainted);

// 100,000 packets, the view on the last 100 as tracking leaves it.
PlotModel &liveModel()
{
    static PlotModel m;
    static bool filled = [] {
        for (int i = 0; i < 100'000; ++i)
            for (int k = 0; k < Channels; ++k)
                m.Channels().Append(k, double(i), float(std::sin(i * 0.05 + k) * 2.0));
        return true;
    }();
    Q_UNUSED(filled);
    return m;
}

void BM_RenderFrame(benchmark::State &state)
{
    PlotModel &main = liveModel();
    PlotModel view(main.SharedChannels());
    view.TakeAxes(main);
    PlotModel &m = state.range(0) ? view : main;
    QImage img(QSize(int(state.range(1)), int(state.range(2))), QImage::Format_RGB32);
    PlotRenderer renderer;
    qint64 frame = 0;
    const double xMin = m.XAxis().Min();
    for (auto _ : state) {
        // Each frame one sample further on, as a scrolling live view.
        m.XAxis().SetMin(xMin - double(frame++ & 1));
        QPainter p(&img);
        renderer.Render(p, img.rect(), m);
        p.end();
        benchmark::DoNotOptimize(img.constBits());
    }
    m.XAxis().SetMin(xMin);
}
BENCHMARK(BM_RenderFrame)
    ->ArgNames({"second", "w", "h"})
    ->Args({0, 585, 497})
    ->Args({1, 585, 497})
    ->Args({0, 1920, 1080})
    ->Args({1, 1920, 1080})
    ->Unit(benchmark::kMicrosecond);

} // namespace
