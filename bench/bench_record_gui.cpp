// The receiving thread's price of a recording: the real window's framer,
// decoder and live plot fed 4 MB of packets per run, with nothing listening
// to the decoded packets (0), a CSV recording running (1), and an empty
// listener (2, the price of the decoded-packet signal alone); with the plot
// live (plot:1) and with "显示曲线" cleared (plot:0), where the plot's own
// work, which grows with its history, does not blur the figure. Run them
// interleaved in one process:
//   bench_record_gui --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
// and subtract the per-packet times (ns_per_packet).
#include "MonotonicClock.h"
#include "PacketGenerator.h"
#include "RecordControl.h"
#include "TComDataPacket.h"
#include "Unit1.h"

#include <QCheckBox>

#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>

namespace {

QByteArray stream(int packets)
{
    return PacketGenerator(1).Packets(packets);
}

void BM_ReceivePath(benchmark::State &state)
{
    const bool recording = state.range(0) == 1;
    constexpr int Packets = 150'000;
    static const QByteArray bytes = stream(Packets);
    const QString name = qEnvironmentVariable("VARNEL_BENCH_DIR", QDir::tempPath())
        + QStringLiteral("/varnel-bench-gui.csv");
    TForm1 form;
    form.CheckBox10->setChecked(state.range(1) != 0);
    if (state.range(0) == 2)
        QObject::connect(&form.Pipeline(), &Acquisition::PacketDecoded, &form,
                         [](const DecodedPacket &p) { benchmark::DoNotOptimize(p); });
    if (state.range(0) == 1)
        form.Recording().Start({name, RecordFormat::Csv});
    for (auto _ : state) {
        // The framer takes what one read brings, 4 kB at a time.
        for (qsizetype at = 0; at < bytes.size(); at += 4096)
            form.ComDataPacket1->RxBuf(bytes.constData() + at, std::min<qsizetype>(4096, bytes.size() - at),
                                       MonotonicNs());
    }
    if (recording && !form.Recording().Recording().Recording())
        state.SkipWithError("the recording stopped");
    form.Recording().Stop();
    QFile::remove(name);
    state.counters["ns_per_packet"] = benchmark::Counter(
        double(state.iterations()) * Packets, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations() * Packets);
}
BENCHMARK(BM_ReceivePath)->ArgNames({"listener", "plot"})->ArgsProduct({{0, 1, 2}, {1, 0}})->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
