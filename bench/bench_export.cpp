// Export Data: rows a second for eight live channels of a million points
// each, the channels read on their own thread a stretch at a time while the
// worker merges, formats and writes; in volts and with four channels scaled.
// Writes into VARNEL_BENCH_DIR (default /tmp).
#include "DataExport.h"
#include "SampleScale.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <benchmark/benchmark.h>

namespace {

std::shared_ptr<PlotChannels> liveChannels(int n, bool scaled)
{
    auto ch = std::make_shared<PlotChannels>();
    for (int k = 0; k < 8; ++k) {
        PlotChannel &c = ch->Add(QStringLiteral("Channel %1").arg(k + 1));
        if (scaled && k % 2 == 0)
            c.SetUnit({"N", 10.0 + k, -0.25});
    }
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < 8; ++k)
            ch->Append(k, i, double(ScaleSample(qint32((i * 7919 + k * 1'000'003) % 16'777'216) - 8'388'608)));
    return ch;
}

void BM_ExportLive(benchmark::State &state)
{
    const int n = int(state.range(0));
    const auto ch = liveChannels(n, state.range(1) != 0);
    const QString name = qEnvironmentVariable("VARNEL_BENCH_DIR", QDir::tempPath()) + "/varnel-bench-export.csv";
    qint64 bytes = 0;
    for (auto _ : state) {
        DataExport e;
        QEventLoop loop;
        QObject::connect(&e, &DataExport::Finished, &loop, &QEventLoop::quit);
        QObject::connect(&e, &DataExport::Failed, &loop, &QEventLoop::quit);
        ExportInput in = MakeExportInput(ch, -1e300, 1e300);
        in.stampAt = [](double x) { return ExportStamp{x / 411, quint64(x)}; };
        QElapsedTimer t;
        t.start();
        e.Start(name, std::move(in));
        loop.exec();
        state.SetIterationTime(double(t.nsecsElapsed()) * 1e-9);
        bytes += QFile(name).size();
    }
    QFile::remove(name);
    state.SetBytesProcessed(bytes);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ExportLive)->Args({1'000'000, 0})->Args({1'000'000, 1})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
