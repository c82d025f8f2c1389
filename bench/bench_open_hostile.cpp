// The window's stall while Open Recording meets a target that is not what it
// seems: the longest gap between two ticks of a 1 ms timer on the event loop,
// from the moment the file is given until the refusal (or the review window)
// arrives, through the real main window. Cases: 0 a FIFO nobody writes, 1 a
// FIFO with a writer that writes nothing, 2 a link to /dev/zero, 3 a folder,
// 4 a link loop, 5 a 1 TB sparse file, 6 a header of 100,000 columns, 7 a file
// cut short on the first progress report, 8 a good file of the same size (the
// reference). VARNEL_BENCH_CSV_MB sets the size of 7 and 8 (default 256).
#include "HandlerGuard.h"
#include "PlotWindows.h"
#include "RecordingLoader.h"
#include "Unit1.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

qint64 fileBytes()
{
    const char *mb = std::getenv("VARNEL_BENCH_CSV_MB");
    return qint64(mb ? std::atoll(mb) : 256) << 20;
}

bool writeRecording(const QString &name, qint64 size)
{
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk = "time_s,packet,a,b,c,d\n";
    for (qint64 packet = 0, written = 0; written < size; ++packet) {
        chunk += "0.000000," + QByteArray::number(packet) + ",0.25,-1.5,3.125,7\n";
        if (chunk.size() > (1 << 20)) {
            written += f.write(chunk);
            chunk.clear();
        }
    }
    return f.write(chunk) >= 0;
}

// Makes the case's target at name; the writer's descriptor, if any, in peer.
bool makeTarget(int what, const QTemporaryDir &dir, const QString &name, int &peer)
{
    const QByteArray path = QFile::encodeName(name);
    switch (what) {
    case 0:
    case 1:
        if (::mkfifo(path.constData(), 0600) != 0)
            return false;
        if (what == 1)
            peer = ::open(path.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        return what == 0 || peer >= 0;
    case 2:
        return ::symlink("/dev/zero", path.constData()) == 0;
    case 3:
        return ::mkdir(path.constData(), 0700) == 0;
    case 4: {
        const QByteArray other = QFile::encodeName(dir.filePath("other.csv"));
        return ::symlink(other.constData(), path.constData()) == 0 && ::symlink(path.constData(), other.constData()) == 0;
    }
    case 5: {
        QFile f(name);
        return f.open(QIODevice::WriteOnly) && f.resize(qint64(1) << 40);
    }
    case 6: {
        QFile f(name);
        return f.open(QIODevice::WriteOnly) &&
               f.write("x" + QByteArray(",c").repeated(100'000) + "\n0" + QByteArray(",1").repeated(100'000) + "\n") > 0;
    }
    default:
        return writeRecording(name, fileBytes());
    }
}

void BM_OpenHostileRecording(benchmark::State &state)
{
    const int what = int(state.range(0));
    static TForm1 *form = new TForm1; // one window for all cases, as a user has
    int refused = 0, opened = 0;
    HandlerGuard::SetPresenter([&](const QString &, const QString &) { ++refused; });
    QObject::connect(&form->PlotViews(), &PlotWindows::ReviewOpened, form, [&](PlotWindow *w) {
        ++opened;
        w->close();
    });
    double longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString name = dir.filePath("target.csv");
        int peer = -1;
        if (!makeTarget(what, dir, name, peer)) {
            state.SkipWithError("cannot make the target here");
            break;
        }
        state.ResumeTiming();

        const int before = refused + opened;
        QElapsedTimer clock;
        qint64 last = 0, gap = 0;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            gap = std::max(gap, now - last);
            last = now;
        });
        clock.start();
        tick.start(1);
        RecordingLoader *loader = form->PlotViews().OpenRecording(name);
        if (what == 7) {
            bool cut = false;
            QObject::connect(loader, &RecordingLoader::Progress, [&cut, name] {
                if (!cut)
                    cut = ::truncate(QFile::encodeName(name).constData(), 4096) == 0;
            });
        }
        while (refused + opened == before)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        gap = std::max(gap, clock.nsecsElapsed() - last);
        longest = std::max(longest, double(gap) / 1e6);
        if (peer >= 0)
            ::close(peer);
    }
    HandlerGuard::SetPresenter({});
    QObject::disconnect(&form->PlotViews(), &PlotWindows::ReviewOpened, form, nullptr);
    state.counters["longest_gap_ms"] = longest;
    state.counters["refused"] = refused;
    state.counters["opened"] = opened;
}

} // namespace

BENCHMARK(BM_OpenHostileRecording)->DenseRange(0, 8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
