// The window's stall while recording into targets that are not a plain file:
// the longest gap between two turns of the window's event loop, from pressing
// "Record to File" through 1.5 s of the board's stream (4 kB a millisecond)
// to closing the window, which stops the recording. Targets (target:N):
//   0 a regular file         1 a FIFO read at once     2 a FIFO read 64 kB every 50 ms
//   3 a FIFO never read      4 a FIFO nobody opened    5 a link to /dev/zero
//   6 a folder               7 a symlink loop
// Reported as max_gap_ms (and shown, the messages the window gave). Run:
//   bench_record_targets
// A build that waits for a FIFO's reader hangs in cases 3 and 4; leave them
// out there with --benchmark_filter='target:[0125-7]'.
#include "HandlerGuard.h"
#include "MonotonicClock.h"
#include "PacketGenerator.h"
#include "RecordControl.h"
#include "TComDataPacket.h"
#include "Unit1.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

QByteArray stream(int packets)
{
    return PacketGenerator(1).Packets(packets);
}

// The program at a FIFO's other end: reads everything, 64 kB every 50 ms,
// or nothing, until told to end.
class Reader {
public:
    Reader(const QString &path, int mode) : m_mode(mode)
    {
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        m_thread = std::thread([this] {
            static char buf[65536];
            while (!m_end) {
                if (m_mode == 1)
                    while (::read(m_fd, buf, sizeof buf) > 0) {
                    }
                if (m_mode == 2)
                    ::read(m_fd, buf, sizeof buf);
                std::this_thread::sleep_for(std::chrono::milliseconds(m_mode == 2 ? 50 : 1));
            }
        });
    }
    ~Reader()
    {
        m_end = true;
        m_thread.join();
        ::close(m_fd);
    }

private:
    int m_mode;
    int m_fd = -1;
    std::atomic<bool> m_end = false;
    std::thread m_thread;
};

void BM_RecordTargetStall(benchmark::State &state)
{
    const int target = int(state.range(0));
    static const QByteArray bytes = stream(200'000);
    QStringList shown;
    HandlerGuard::SetPresenter([&](const QString &, const QString &text) { shown << text; });
    double worstMs = 0;
    for (auto _ : state) {
        QTemporaryDir dir(qEnvironmentVariable("VARNEL_BENCH_DIR", QDir::tempPath()) + QStringLiteral("/varnel-XXXXXX"));
        const QString name = dir.filePath(QStringLiteral("target"));
        std::unique_ptr<Reader> reader;
        if (target >= 1 && target <= 4)
            ::mkfifo(QFile::encodeName(name).constData(), 0600);
        if (target >= 1 && target <= 3)
            reader = std::make_unique<Reader>(name, target);
        if (target == 5)
            QFile::link(QStringLiteral("/dev/zero"), name);
        if (target == 6)
            QDir(dir.path()).mkdir(QStringLiteral("target"));
        if (target == 7) {
            QFile::link(dir.filePath(QStringLiteral("loop")), name);
            QFile::link(name, dir.filePath(QStringLiteral("loop")));
        }

        auto *form = new TForm1;
        form->Recording().AskFile = [&] { return RecordControl::Choice{name, RecordFormat::Csv}; };
        QElapsedTimer clock;
        qint64 last = 0;
        qint64 worst = 0;
        QTimer turn; // fires on every turn of the loop
        QObject::connect(&turn, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            worst = std::max(worst, now - last);
            last = now;
        });
        qsizetype at = 0;
        QTimer feed;
        feed.setInterval(1);
        QObject::connect(&feed, &QTimer::timeout, [&] {
            if (!form)
                return;
            form->ComDataPacket1->RxBuf(bytes.constData() + at, 4096, MonotonicNs());
            at = (at + 4096) % (bytes.size() - 4096);
        });
        clock.start();
        turn.start(0);
        feed.start();
        QObject context;
        QTimer::singleShot(0, &context, [&] { form->Recording().Button()->trigger(); });
        QTimer::singleShot(1500, &context, [&] {
            form->close();
            delete form;
            form = nullptr;
        });
        while (form || clock.elapsed() < 1600)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        // A gap that ends in the close's turn is counted too.
        worst = std::max(worst, clock.nsecsElapsed() - last);
        worstMs = std::max(worstMs, double(worst) / 1e6);
        turn.stop();
        feed.stop();
    }
    HandlerGuard::SetPresenter({});
    state.counters["max_gap_ms"] = worstMs;
    state.SetLabel(shown.isEmpty() ? std::string("recorded") : shown.first().toStdString().substr(0, 60));
}
BENCHMARK(BM_RecordTargetStall)->ArgName("target")->DenseRange(0, 7)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
