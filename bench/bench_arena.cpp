// Appending to a channel's history in ordinary memory and in the page
// arena's file, in the same run.
#include "PageArena.h"
#include "PointStore.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr qsizetype Points = 20'000'000;

void appendInto(benchmark::State &state, qint64 budget)
{
    QTemporaryDir dir; // on the same disk as the user's cache folder
    PageArena::Config config;
    config.dir = dir.path();
    config.memoryBudget = budget;
    PageArena arena(config);
    for (auto _ : state) {
        auto s = std::make_unique<PointStore>(arena);
        for (qsizetype i = 0; i < Points; ++i)
            s->Append(double(i), float(i & 1023) * 0.001f);
        benchmark::DoNotOptimize(s->Count());
        // Only the appends are timed: the writer finishing and the store
        // giving its pages back are not.
        state.PauseTiming();
        arena.WaitForSeals();
        state.counters["file_MB"] = double(arena.FileBytes()) / 1e6;
        s.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * Points);
}

void BM_AppendMemory(benchmark::State &state)
{
    appendInto(state, qint64(1) << 40);
}

void BM_AppendArenaFile(benchmark::State &state)
{
    appendInto(state, 0);
}

} // namespace

BENCHMARK(BM_AppendMemory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AppendArenaFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
