// The whole receive path: the real window with its port opened on a
// pseudo-terminal, fed by the packet generator on a thread of its own, through
// the port's read, the framer, the decoder, the echo and the plot.
//
// Each run streams for a few seconds and reports packets sent and received
// (equal when nothing is lost), the window's CPU time per second of data (the
// process clock less the feeder thread's own clock), the plot's frames per
// second, and the packets per second the window took.
#include "PacketGenerator.h"
#include "PseudoTerminal.h"
#include "PtyStreamer.h"
#include "RecordControl.h"
#include "TComPort.h"
#include "TiPlot.h"
#include "Unit1.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QEventLoop>
#include <QRadioButton>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <atomic>
#include <ctime>
#include <thread>

namespace {

double cpuSeconds(clockid_t clock)
{
    timespec ts{};
    ::clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double wallSeconds()
{
    return cpuSeconds(CLOCK_MONOTONIC);
}

// Counts the paint events of the plot and of every widget inside it; the
// busiest one is the drawing area.
class FrameCounter : public QObject {
public:
    explicit FrameCounter(QWidget *plot)
    {
        watch(plot);
        for (QWidget *w : plot->findChildren<QWidget *>())
            watch(w);
    }
    int Frames() const
    {
        int most = 0;
        for (const auto &[w, n] : m_counts)
            most = std::max(most, n);
        return most;
    }
    void Reset()
    {
        for (auto &c : m_counts)
            c.second = 0;
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            for (auto &c : m_counts)
                if (c.first == o)
                    ++c.second;
        return false;
    }

private:
    void watch(QWidget *w)
    {
        w->installEventFilter(this);
        m_counts.emplace_back(w, 0);
    }
    std::vector<std::pair<QObject *, int>> m_counts;
};

// measureWindows: the Statistics and Spectrum windows open. trigger: the
// chart triggered on channel 2's square wave. recordSeconds > 0:
// stream that long with a CSV recording running (into VARNEL_BENCH_DIR,
// default /tmp) and count its lines. Otherwise stream for `seconds`: long
// enough to settle, short enough that the whole set runs in a minute or two.
void runEndToEnd(benchmark::State &state, qint64 bitRate, bool hexEcho, bool plot = true,
                 bool measureWindows = false, double seconds = 3.0, double recordSeconds = 0,
                 bool trigger = false)
{
    const double Seconds = recordSeconds > 0 ? recordSeconds : seconds;
    const QString csv = qEnvironmentVariable("VARNEL_BENCH_DIR", QDir::tempPath())
        + QStringLiteral("/varnel-bench-e2e.csv");
    for (auto _ : state) {
        TForm1 form;
        form.show();
        if (measureWindows) {
            form.iPlot1->ShowStatistics();
            form.iPlot1->ShowSpectrum();
        }
        if (trigger) {
            // Its rising edge, at the middle of its band: a trigger every 50 packets.
            TriggerSettings t;
            t.on = true;
            t.source = 1;
            t.level = 1.573;
            form.iPlot1->SetTrigger(t);
        }
        form.CheckBox10->setChecked(plot);
        form.CheckBox9->setChecked(hexEcho);
        form.RadioButton4->setChecked(true);
        FrameCounter frames(form.iPlot1);

        PseudoTerminal pty;
        PacketGenerator generator(1);
        PtyStreamer streamer(pty, generator);
        StreamOptions options;
        options.BitRate = bitRate;
        options.Seconds = Seconds; // the pseudo-terminal stays until the port is closed

        form.ComPort1->SetPort(pty.SlavePath());
        form.ComPort1->Open();
        if (recordSeconds > 0)
            form.Recording().Start({csv, RecordFormat::Csv});
        QCoreApplication::processEvents();
        frames.Reset();

        std::atomic<bool> sent = false;
        double feederCpu = 0;
        StreamTotals totals;
        const double cpu0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const double wall0 = wallSeconds();
        double wallLastPacket = wall0;
        std::thread feeder([&] {
            const double c0 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
            totals = streamer.Run(options);
            feederCpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - c0;
            sent = true;
        });

        // Idle in the event loop as the application does; look every 50 ms
        // whether all that was sent has been handled.
        QEventLoop loop;
        QTimer check;
        qint32 lastGood = 0;
        double quietSince = 0;
        QObject::connect(&check, &QTimer::timeout, [&] {
            const qint32 good = form.Counters.GoodCount();
            const double now = wallSeconds();
            if (good != lastGood) {
                lastGood = good;
                wallLastPacket = now;
                quietSince = now;
            }
            if (sent && (good + form.Counters.DiscardCount() >= totals.Packets || now - quietSince > 1.0))
                loop.quit();
        });
        check.start(50);
        loop.exec();
        feeder.join();
        const double cpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0 - feederCpu;
        const double wall = wallLastPacket - wall0;
        const int frameCount = frames.Frames();
        form.ComPort1->Close();
        if (recordSeconds > 0) {
            const bool whole = form.Recording().Recording().Recording();
            form.Recording().Stop();
            QFile f(csv);
            qint64 lines = 0;
            if (f.open(QIODevice::ReadOnly)) {
                char buf[1 << 16];
                for (qint64 n; (n = f.read(buf, sizeof buf)) > 0;)
                    lines += std::count(buf, buf + n, '\n');
            }
            f.remove();
            state.counters["csv_lines"] = double(lines - 1); // less the header
            if (!whole)
                state.SkipWithError("the recording stopped by itself");
        }

        const double dataSeconds = bitRate > 0
            ? double(totals.Bytes) * 10.0 / double(bitRate)
            : totals.Seconds;
        state.counters["sent"] = double(totals.Packets);
        state.counters["received"] = double(form.Counters.GoodCount());
        state.counters["lost"] = double(totals.Packets - form.Counters.GoodCount());
        state.counters["discards"] = double(form.Counters.DiscardCount());
        state.counters["cpu_pct"] = 100.0 * cpu / dataSeconds;
        state.counters["feeder_cpu_pct"] = 100.0 * feederCpu / dataSeconds;
        state.counters["fps"] = double(frameCount) / wall;
        state.counters["pkt_per_s"] = double(form.Counters.GoodCount()) / wall;
        state.SetItemsProcessed(form.Counters.GoodCount());
        state.SetBytesProcessed(qint64(form.Counters.GoodCount()) * PacketGenerator::PacketBytes);
    }
}

void BM_E2E_Paced(benchmark::State &state)
{
    runEndToEnd(state, state.range(0), false);
}
BENCHMARK(BM_E2E_Paced)->Arg(115200)->Arg(921600)->Arg(3000000)->Iterations(1)->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_E2E_Unpaced(benchmark::State &state)
{
    runEndToEnd(state, StreamOptions::UnpacedRate, false);
}
BENCHMARK(BM_E2E_Unpaced)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Unpaced for a minute with a CSV recording running, the plot live and the
// echo off: lost should be 0 and csv_lines equal to received.
void BM_E2E_UnpacedRecording(benchmark::State &state)
{
    runEndToEnd(state, StreamOptions::UnpacedRate, false, true, false, 3.0, double(state.range(0)));
}
BENCHMARK(BM_E2E_UnpacedRecording)->Arg(60)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// For comparison: the same path with "显示曲线" cleared, so nothing is drawn.
void BM_E2E_PlotOff(benchmark::State &state)
{
    runEndToEnd(state, state.range(0), false, false);
}
BENCHMARK(BM_E2E_PlotOff)->Arg(115200)->Arg(921600)->Iterations(1)->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// "显示曲线" cleared with a CSV recording running, for 10 s: what varnel-log
// is compared with (bench_varnel_log.sh).
void BM_E2E_PlotOffRecording(benchmark::State &state)
{
    runEndToEnd(state, state.range(0), false, false, false, 3.0, 10.0);
}
BENCHMARK(BM_E2E_PlotOffRecording)->Arg(3000000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The Statistics and Spectrum windows closed (0) and open (1), alternated, over
// long enough for the spectrum's default 16,384 points to fill at 921600 bit/s.
void BM_E2E_MeasureWindows(benchmark::State &state)
{
    runEndToEnd(state, state.range(0), false, true, state.range(1) != 0, 9.0);
}
BENCHMARK(BM_E2E_MeasureWindows)->Args({921600, 0})->Args({921600, 1})->Args({921600, 0})->Args({921600, 1})
    ->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The trigger off (0) and on (1), alternated ten times each.
void BM_E2E_Trigger(benchmark::State &state)
{
    runEndToEnd(state, state.range(0), false, true, false, 3.0, 0, state.range(1) != 0);
}
BENCHMARK(BM_E2E_Trigger)
    ->Apply([](benchmark::internal::Benchmark *b) {
        for (int i = 0; i < 10; ++i)
            b->Args({921600, 0})->Args({921600, 1});
    })
    ->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_E2E_HexEcho(benchmark::State &state)
{
    runEndToEnd(state, state.range(0), true);
}
BENCHMARK(BM_E2E_HexEcho)->Arg(115200)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
