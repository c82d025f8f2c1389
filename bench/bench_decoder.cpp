// One 28-byte packet to its eight FeedChannel calls, echo off: through the
// pipeline's packet handler alone, and with the window observing it.
#include "FeedChannel.h"
#include "BoardPacket.h"
#include "Acquisition.h"
#include "Unit1.h"

#include <benchmark/benchmark.h>

namespace {

// Folds every argument of each call into one number, so the benchmarks have a result to hand to
// DoNotOptimize.
class SinkFeed : public FeedChannel {
public:
    void Feed(int k, quint64 x, float y, bool set) override
    {
        // k + x is unsigned 64-bit and becomes double when y joins: k 2, x 10, y 0.5 and set true
        // add 13.5.
        sum += k + x + double(y) + set;
    }
    double sum = 0;
};

QByteArray samplePacket()
{
    QByteArray p(PacketSize, '\0');
    p[0] = 'U';
    // Bytes 1 and 2 stay zero. The product is cut to its low eight bits, so the bytes vary but
    // repeat on every run: i = 7 gives 259, stored as 3.
    for (int i = 3; i < 27; ++i)
        p[i] = char(i * 37);
    p[27] = '\r';
    return p;
}

void BM_DecodeChannels(benchmark::State &state)
{
    const QByteArray p = samplePacket();
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodeChannels(p.constData()));
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * PacketSize);
}
BENCHMARK(BM_DecodeChannels);

// With a listener on PacketDecoded, as recording or statistics would connect.
void BM_PacketHandler(benchmark::State &state)
{
    Acquisition path;
    SinkFeed feed;
    path.SetFeedChannel(&feed);
    quint64 numbers = 0;
    // Argument 0 runs without this connection, so the two runs differ by the cost of one direct
    // lambda call per decoded packet.
    if (state.range(0))
        QObject::connect(&path, &Acquisition::PacketDecoded,
                         [&numbers](const DecodedPacket &p) { numbers += p.number; });
    const QByteArray p = samplePacket();
    for (auto _ : state)
        path.OnPacket(p, 0);
    benchmark::DoNotOptimize(feed.sum);
    benchmark::DoNotOptimize(numbers);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PacketHandler)->ArgName("listener")->Arg(0)->Arg(1);

void BM_OnPacket(benchmark::State &state)
{
    // Built once before the timed loop and not shown, so neither its construction nor painting on
    // screen counts.
    TForm1 form;
    SinkFeed feed;
    form.Pipeline().SetFeedChannel(&feed);
    const QByteArray p = samplePacket();
    for (auto _ : state)
        form.Pipeline().OnPacket(p);
    benchmark::DoNotOptimize(feed.sum);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * PacketSize);
}
BENCHMARK(BM_OnPacket);

} // namespace
