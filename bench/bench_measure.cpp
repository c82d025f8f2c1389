// Statistics of eight channels over an x range read from the point store's
// block index (over the view and between the cursors), and spectra of the sizes the Spectrum window offers.
#include "PointStore.h"
#include "SpectrumTransform.h"
#include "StatisticsRange.h"

#include <benchmark/benchmark.h>
#include <array>
#include <cmath>
#include <memory>
#include <random>

namespace {

// Eight live channels of n points each, built once per size.
const std::array<std::unique_ptr<PointStore>, 8> &channels(qsizetype n)
{
    static qsizetype built = -1;
    static std::array<std::unique_ptr<PointStore>, 8> stores;
    if (built != n) {
        std::mt19937 rng(3);
        std::normal_distribution<float> noise(0, 2e-6f);
        for (int k = 0; k < 8; ++k) {
            stores[k] = std::make_unique<PointStore>();
            for (qsizetype i = 0; i < n; ++i)
                stores[k]->Append(double(i), 2.5f - 0.6f * k + noise(rng));
        }
        built = n;
    }
    return stores;
}

// The whole history but for a few points at each end, so both ends fall
// inside blocks and are read point by point.
void BM_Statistics(benchmark::State &state)
{
    const qsizetype n = state.range(0);
    const auto &stores = channels(n);
    double xa = 17.5, xb = double(n) - 23.5;
    for (auto _ : state) {
        for (const auto &s : stores)
            benchmark::DoNotOptimize(s->Stats(xa, xb));
        // Move the ends a little each time, as a scrolling view does.
        xa = xa > 4000 ? 17.5 : xa + 331;
        xb = xb < double(n) - 4000 ? double(n) - 23.5 : xb - 257;
    }
    state.counters["points_per_channel"] = double(n);
}
BENCHMARK(BM_Statistics)->Arg(100'000)->Arg(10'000'000)->Arg(100'000)->Arg(10'000'000)
    ->Unit(benchmark::kMicrosecond);

// The Statistics window's two range choices over the same stretches: the
// view, and cursors A and B placed at its ends (B left of A, as a user may
// leave them). Alternated, so both see the same machine.
void statisticsOver(benchmark::State &state, StatisticsRange::Choice choice)
{
    const qsizetype n = state.range(0);
    const auto &stores = channels(n);
    double xa = 17.5, xb = double(n) - 23.5;
    for (auto _ : state) {
        const CursorPair cursors{true, xb, xa};
        const StatisticsRange r = StatisticsRange::Of(choice, xa, xb, cursors);
        for (const auto &s : stores)
            benchmark::DoNotOptimize(s->Stats(r.lo, r.hi));
        xa = xa > 4000 ? 17.5 : xa + 331;
        xb = xb < double(n) - 4000 ? double(n) - 23.5 : xb - 257;
    }
    state.counters["points_per_channel"] = double(n);
}
void BM_StatisticsView(benchmark::State &state) { statisticsOver(state, StatisticsRange::Choice::View); }
void BM_StatisticsBetweenCursors(benchmark::State &state)
{
    statisticsOver(state, StatisticsRange::Choice::BetweenCursors);
}
BENCHMARK(BM_StatisticsView)->Arg(10'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StatisticsBetweenCursors)->Arg(10'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StatisticsView)->Arg(10'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StatisticsBetweenCursors)->Arg(10'000'000)->Unit(benchmark::kMicrosecond);

void BM_Spectrum(benchmark::State &state)
{
    const int n = int(state.range(0));
    SpectrumTransform t(n);
    std::vector<float> in(n);
    std::mt19937 rng(4);
    std::normal_distribution<float> noise(0, 1e-5f);
    for (int i = 0; i < n; ++i)
        in[i] = 1.5f + 0.2f * std::sin(0.3f * i) + noise(rng);
    Spectrum out;
    for (auto _ : state) {
        t.Compute(in.data(), out);
        benchmark::DoNotOptimize(out.binPower.data());
    }
}
BENCHMARK(BM_Spectrum)->Arg(1024)->Arg(16384)->Arg(1048576)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
