// A long run: the real window on a pseudo-terminal fed unpaced by the
// simulated board, the plot live and the hexadecimal echo on, until the
// history holds a given number of bytes (points and memo). Every interval it
// prints one line: packets sent and counted, the process's anonymous and
// file-backed resident memory, the page arena's file, the plot's frames per
// second, the worst lateness of a 20 ms timer, and the time to draw the live
// window and the fully zoomed-out view.
//
// At the end it saves Channel1 to its store file in a folder of its own and
// checks that the file holds every point the channel took.
//
//   bench_longrun [--gb N] [--interval S] [--max-minutes M]
#include "ChannelPoints.h"
#include "ChannelStore.h"
#include "PacketGenerator.h"
#include "PageArena.h"
#include "PlotModel.h"
#include "PseudoTerminal.h"
#include "PtyStreamer.h"
#include "TComPort.h"
#include "TMemo.h"
#include "TiPlot.h"
#include "Unit1.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

namespace {

qint64 statusKb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(strlen(field))).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Milliseconds to render the plot into an image of its size: the median of five.
double drawMs(TiPlot *plot)
{
    QImage image(plot->size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> ms;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        plot->render(&image);
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return ms[2];
}

class FrameCounter : public QObject {
public:
    int frames = 0;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++frames;
        return false;
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    double gb = 30, interval = 30, maxMinutes = 60;
    for (int i = 1; i + 1 < argc; i += 2) {
        const QByteArray a = argv[i];
        const double v = QByteArray(argv[i + 1]).toDouble();
        if (a == "--gb")
            gb = v;
        else if (a == "--interval")
            interval = v;
        else if (a == "--max-minutes")
            maxMinutes = v;
    }
    const qint64 target = qint64(gb * 1e9);

    TForm1 form;
    form.show();
    form.CheckBox10->setChecked(true); // plot live
    form.CheckBox9->setChecked(true);  // echo
    form.RadioButton4->setChecked(true); // hexadecimal
    FrameCounter frames;
    for (QWidget *w : form.iPlot1->findChildren<QWidget *>())
        w->installEventFilter(&frames);

    PseudoTerminal pty;
    PacketGenerator generator(1);
    PtyStreamer streamer(pty, generator);
    StreamOptions options;
    options.BitRate = StreamOptions::UnpacedRate;
    options.Seconds = maxMinutes * 60;

    form.ComPort1->SetPort(pty.SlavePath());
    form.ComPort1->Open();

    std::atomic<bool> done = false;
    StreamTotals totals;
    std::thread feeder([&] {
        totals = streamer.Run(options);
        done = true;
    });

    // A 20 ms timer as the window's own would run; its worst lateness.
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = clock.nsecsElapsed();
    double worstLateMs = 0, worstLateInterval = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const double late = double(now - lastTick) / 1e6 - 20.0;
        worstLateMs = std::max(worstLateMs, late);
        worstLateInterval = std::max(worstLateInterval, late);
        lastTick = now;
    });
    tick.start(20);

    std::printf("min\tsent\tcounted\tdiscards\tRssAnon_MB\tRssFile_MB\tarena_file_MB\tarena_disk_MB\t"
                "history_GB\tfps\tlate_ms\tlive_ms\tzoomed_out_ms\n");
    std::fflush(stdout);
    int lastFrames = 0;
    double lastReport = 0;
    QTimer report;
    bool firstMillion = false;
    auto line = [&] {
        const double t = double(clock.nsecsElapsed()) / 1e9;
        PageArena &arena = PageArena::Default();
        const qint64 history = arena.MemoryBytes() + arena.FileBytes();
        // Live window as tracking shows it, then the whole history.
        const double liveMs = drawMs(form.iPlot1);
        PlotModel &m = form.iPlot1->Model();
        m.PauseAll();
        const double min = m.XAxis().Min(), span = m.XAxis().Span();
        m.XAxis().SetMin(0);
        m.XAxis().SetSpan(std::max(1.0, double(form.Counters.SampleIndex)));
        const double zoomedMs = drawMs(form.iPlot1);
        m.XAxis().SetMin(min);
        m.XAxis().SetSpan(span);
        m.ResumeAll();
        const double fps = double(frames.frames - lastFrames) / (t - lastReport);
        lastFrames = frames.frames;
        lastReport = t;
        std::printf("%.1f\t%lld\t%d\t%d\t%.0f\t%.0f\t%.0f\t%.0f\t%.2f\t%.1f\t%.1f\t%.1f\t%.1f\n", t / 60,
                    static_cast<long long>(streamer.Totals().Packets), form.Counters.GoodCount(),
                    form.Counters.DiscardCount(), double(statusKb("RssAnon:")) / 1024,
                    double(statusKb("RssFile:")) / 1024, double(arena.FileBytes()) / 1e6,
                    double(arena.DiskBytes()) / 1e6, double(history) / 1e9, fps, worstLateInterval, liveMs,
                    zoomedMs);
        std::fflush(stdout);
        worstLateInterval = 0;
        if (history >= target || !arena.Problem().isEmpty() || done)
            streamer.Stop();
        if (done)
            app.quit();
    };
    QObject::connect(&report, &QTimer::timeout, line);
    // One line as soon as each channel holds a million points: the figures
    // the later ones are held against.
    QTimer early;
    QObject::connect(&early, &QTimer::timeout, [&] {
        if (!firstMillion && form.Counters.GoodCount() >= 1'000'000) {
            firstMillion = true;
            early.stop();
            line();
        }
    });
    early.start(50);
    report.start(int(interval * 1000));
    app.exec();
    feeder.join();
    // What was sent and not yet read is drained before the totals are compared.
    QElapsedTimer drain;
    drain.start();
    while (drain.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    std::printf("# sent %lld counted %d discards %d worst timer lateness %.1f ms problem: %s\n",
                static_cast<long long>(totals.Packets), form.Counters.GoodCount(), form.Counters.DiscardCount(),
                worstLateMs, qPrintable(PageArena::Default().Problem()));
    form.ComPort1->Close();

    QTemporaryDir store;
    form.SetStore(ChannelStore(store.path()));
    const qsizetype points = form.iPlot1->Channel(0).Count();
    QElapsedTimer saving;
    saving.start();
    form.ChannelBox(0)->click();
    const QString file = store.path() + QStringLiteral("/Channel1.cfg");
    qsizetype lines = -1;
    while (saving.elapsed() < 600'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        QFile f(file);
        if (form.iPlot1->Channel(0).Count() == 0 && f.open(QIODevice::ReadOnly)) {
            lines = 0;
            char buf[1 << 16];
            for (qint64 n; (n = f.read(buf, sizeof buf)) > 0;)
                lines += std::count(buf, buf + n, '\n');
            break;
        }
    }
    std::printf("# Channel1 held %lld points; its store file has %lld lines (%.1f s to save)\n",
                static_cast<long long>(points), static_cast<long long>(lines), double(saving.elapsed()) / 1e3);
    return lines == points ? 0 : 1;
}
