// Loading a 4-million-point store file (about 100 MB) through the window's
// channel box, with a packet due every millisecond meanwhile: how long the
// GUI thread is kept from its event loop at most, and how long the whole
// load takes. "in handler" is the load done at once, inside the box's
// handler; "worker" reads and parses on the worker thread.
#include "ChannelPoints.h"
#include "ChannelStore.h"
#include "ChannelStoreFile.h"
#include "ChannelStoreText.h"
#include "StoreTransfers.h"
#include "PointList.h"
#include "TiPlot.h"
#include "Unit1.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

namespace {

constexpr qsizetype PointCount = 4'000'000;

QByteArray packet()
{
    QByteArray p(28, '\x11');
    p[0] = 'U';
    p[27] = '\r';
    return p;
}

void BM_LoadThroughBox(benchmark::State &state)
{
    const bool worker = state.range(0) == 1;
    QTemporaryDir dir;
    {
        PointList points;
        for (qsizetype i = 0; i < PointCount; ++i)
            points.Append(double(i % 65536), 0.000123456789012345 * double(i % 20011));
        WriteStoreFile(dir.filePath("Channel1.cfg"), ChannelStoreText(points, '.'));
    }
    TForm1 form;
    form.SetStore(ChannelStore(dir.path()));
    form.SetDecimalSource([] { return '.'; });
    if (worker)
        form.Transfers().SetWorkerThreshold(0, 0);
    else
        form.Transfers().SetWorkerThreshold(qint64(1) << 62, qint64(1) << 62);
    const QByteArray live = packet();

    double longestMs = 0;
    for (auto _ : state) {
        form.iPlot1->Channel(0).Clear();
        form.CheckBox1->setChecked(true);
        QElapsedTimer clock;
        qint64 last = 0;
        qint64 longest = 0;
        int fed = 0;
        QTimer packets;
        packets.setTimerType(Qt::PreciseTimer);
        QObject::connect(&packets, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
            form.Pipeline().OnPacket(live);
            ++fed;
        });
        QEventLoop loop;
        QObject::connect(&form.Transfers(), &StoreTransfers::Finished, &loop, &QEventLoop::quit);
        clock.start();
        packets.start(1);
        QTimer::singleShot(0, &form, [&] {
            form.Channel1Checked();
            if (!form.Transfers().Busy(0))
                loop.quit();
        });
        loop.exec();
        packets.stop();
        longestMs = std::max(longestMs, double(longest) / 1e6);
        if (form.iPlot1->Channel(0).Count() != PointCount + fed) {
            state.SkipWithError("points lost");
            break;
        }
    }
    state.counters["longest_stall_ms"] = longestMs;
    state.SetItemsProcessed(state.iterations() * PointCount);
}

} // namespace

BENCHMARK(BM_LoadThroughBox)->ArgName("worker")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
