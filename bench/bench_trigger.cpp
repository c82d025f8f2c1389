// The trigger search over a long history with one crossing: the search that
// skips blocks through the point store's index beside a plain scan of every
// point under the same rule, in the same run.
#include "PointStore.h"
#include "TriggerSearch.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <random>

namespace {

constexpr qsizetype Points = 10'000'000;

// A noisy signal below the level for the first half and above it after: one
// rising crossing in the middle.
const PointStore &history()
{
    static PointStore store;
    if (store.Count() == 0) {
        std::mt19937 rng(5);
        std::normal_distribution<float> noise(0, 0.05f);
        for (qsizetype i = 0; i < Points; ++i)
            store.Append(double(i), (i < Points / 2 ? -1.0f : 1.0f) + noise(rng));
    }
    return store;
}

const TriggerCondition Condition{0, 0.1, TriggerSlope::Rising, 0};

template <bool Skipping>
void scan(benchmark::State &state)
{
    const PointStore &store = history();
    std::vector<TriggerHit> found;
    for (auto _ : state) {
        found.clear();
        TriggerSearch search(Condition);
        if (Skipping)
            search.Scan(store, store.Count(), found);
        else
            search.ScanEvery(store, store.Count(), found);
        benchmark::DoNotOptimize(found.data());
    }
    if (found.size() != 1)
        state.SkipWithError("expected one trigger");
    state.SetItemsProcessed(state.iterations() * Points);
}

void BM_TriggerSearch(benchmark::State &state) { scan<true>(state); }
void BM_PlainScan(benchmark::State &state) { scan<false>(state); }

} // namespace

BENCHMARK(BM_TriggerSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainScan)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
