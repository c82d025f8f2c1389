// The simulator's own cost: making packets, and how fast a pseudo-terminal
// carries them to a reader that does nothing else. Both bound what an
// end-to-end run can show.
#include "PacketGenerator.h"
#include "PseudoTerminal.h"
#include "PtyStreamer.h"

#include <QFile>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

void BM_GeneratorNext(benchmark::State &state)
{
    PacketGenerator g(1);
    // The argument is in hundredths: 5 becomes 0.05, and 0 gives the baseline.
    g.SetFaults(AllPacketFaults, state.range(0) / 100.0);
    char buf[PacketGenerator::MaxOutputBytes];
    qint64 bytes = 0;
    for (auto _ : state) {
        bytes += g.Next(buf).Bytes;
        benchmark::DoNotOptimize(buf);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_GeneratorNext)->Arg(0)->Arg(5);

// Unpaced streaming into a reader thread that only reads.
void BM_PtyUnpacedRaw(benchmark::State &state)
{
    for (auto _ : state) {
        PseudoTerminal pty;
        PacketGenerator g(1);
        PtyStreamer streamer(pty, g);
        const int fd = ::open(QFile::encodeName(pty.SlavePath()).constData(), O_RDONLY | O_NOCTTY);
        if (fd < 0) {
            state.SkipWithError("cannot open the slave");
            return;
        }
        std::atomic<bool> done = false;
        qint64 got = 0;
        std::thread reader([&] {
            std::vector<char> buf(1 << 16);
            pollfd p{fd, POLLIN, 0};
            // After done is set, the loop goes on as long as a poll without waiting still finds
            // data, so bytes left in the terminal are counted too.
            while (!done || ::poll(&p, 1, 0) > 0) {
                // The 50 ms limit lets the reader look at done again when nothing arrives; a plain
                // blocking read could keep join waiting forever.
                if (::poll(&p, 1, 50) <= 0)
                    continue;
                const ssize_t r = ::read(fd, buf.data(), buf.size());
                if (r <= 0)
                    break;
                got += r;
            }
        });
        StreamOptions o;
        o.BitRate = StreamOptions::UnpacedRate;
        o.Seconds = 1.0;
        const StreamTotals t = streamer.Run(o);
        done = true;
        // Joining comes first: the reader uses fd until it ends, and got is a plain integer that
        // may be read here only once the thread has finished.
        reader.join();
        ::close(fd);
        // The time is the one Run reports, so starting the thread and the reader's last wait, up
        // to 50 ms, stay out of the rates.
        state.SetIterationTime(t.Seconds);
        state.counters["pkt_per_s"] = double(t.Packets) / t.Seconds;
        state.counters["received_bytes"] = double(got);
        state.SetItemsProcessed(t.Packets);
        state.SetBytesProcessed(t.Bytes);
    }
}
BENCHMARK(BM_PtyUnpacedRaw)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
