// The port's receive path over a pseudo-terminal: bytes written on the master
// until a link has them all; and the waiting write, master drained.
#include "../tests/PtyPair.h"
#include "TComPort.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

// Bytes and calls are counted apart because one send may reach the link in several RxBuf calls;
// the byte count is what ends the wait in BM_ReceiveToLink.
class CountingLink : public ComLink {
public:
    void RxBuf(const char *, qsizetype n, qint64) override
    {
        bytes += n;
        ++chunks;
    }
    qint64 bytes = 0;
    qint64 chunks = 0;
};

void BM_ReceiveToLink(benchmark::State &state)
{
    PtyPair pty;
    TComPort port;
    CountingLink link;
    port.SetPort(pty.SlavePath());
    port.RegisterLink(&link);
    port.Open();
    const QByteArray chunk(state.range(0), 'U');
    for (auto _ : state) {
        // The target builds on the running total, which is never reset: with 4096-byte chunks the
        // third pass starts at 8192 and waits for 12288.
        const qint64 target = link.bytes + chunk.size();
        pty.Send(chunk);
        while (link.bytes < target)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    state.SetBytesProcessed(link.bytes);
    state.SetItemsProcessed(link.chunks);
    // A figure above 1 means that sends arrived split, so the link was called more than once for
    // each.
    state.counters["chunks/iteration"] = double(link.chunks) / double(state.iterations());
}
BENCHMARK(BM_ReceiveToLink)->Arg(28)->Arg(280)->Arg(4096);

void BM_Write(benchmark::State &state)
{
    PtyPair pty;
    TComPort port;
    port.SetPort(pty.SlavePath());
    port.Open();
    const QByteArray data(state.range(0), 'x');
    for (auto _ : state) {
        port.Write(data);
        // Emptying the master after each write keeps unread bytes from piling up in the
        // pseudo-terminal's limited buffer; the pause leaves the draining out of the measured
        // time.
        state.PauseTiming();
        pty.Drain();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * data.size());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Write)->Arg(3)->Arg(1024);

} // namespace
