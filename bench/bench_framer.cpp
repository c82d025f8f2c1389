// The framer on a long stream fed in chunks, against memcpy of the same chunks.
#include "TComDataPacket.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>

namespace {

constexpr qsizetype StreamBytes = 1 << 20;

QByteArray cleanStream()
{
    // The body bytes run from 0x81 to 0x9A, so 'U', 'u' and the closing '\r' occur only at the
    // frame's ends.
    QByteArray frame(28, '\0');
    frame[0] = 'U';
    for (int i = 1; i < 27; ++i)
        frame[i] = char(0x80 + i);
    frame[27] = '\r';
    QByteArray s;
    s.reserve(StreamBytes + 28);
    while (s.size() < StreamBytes)
        s += frame;
    // The loop overshoots to 37450 frames, 1048600 bytes. The cut leaves 37449 whole frames and
    // the first 4 bytes of another.
    return s.left(StreamBytes);
}

// No start byte anywhere: every 1024 bytes held end in an overflow flush.
QByteArray noiseStream()
{
    QByteArray s(StreamBytes, '\0');
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char c = char((i * 131) >> 3);
        // The start byte is replaced in both cases because feed() turns on case-insensitive
        // matching.
        s[i] = (c == 'U' || c == 'u') ? 'x' : c;
    }
    return s;
}

void feed(benchmark::State &state, const QByteArray &stream, qsizetype chunk)
{
    // One framer serves all iterations, so whatever it still holds after one pass meets the start
    // of the next.
    TComDataPacket framer;
    framer.BeginLoading();
    framer.SetCaseInsensitive(true);
    framer.EndLoading();
    qint64 packets = 0, discarded = 0;
    // Both totals count bytes, not calls.
    framer.OnPacket = [&](QByteArrayView p, qint64) { packets += p.size(); };
    framer.OnDiscard = [&](QByteArrayView d) { discarded += d.size(); };
    for (auto _ : state) {
        for (qsizetype at = 0; at < stream.size(); at += chunk)
            framer.RxBuf(stream.constData() + at, qMin(chunk, stream.size() - at), 0);
    }
    benchmark::DoNotOptimize(packets);
    benchmark::DoNotOptimize(discarded);
    state.SetBytesProcessed(state.iterations() * stream.size());
}

// 4096 is 146 frames and 8 bytes, so frames straddle the chunk borders.
void BM_FramerClean4KiB(benchmark::State &state) { feed(state, cleanStream(), 4096); }
BENCHMARK(BM_FramerClean4KiB);

// Each pass makes 1048576 RxBuf calls, which shows the cost per call.
void BM_FramerClean1Byte(benchmark::State &state) { feed(state, cleanStream(), 1); }
BENCHMARK(BM_FramerClean1Byte);

void BM_FramerNoise4KiB(benchmark::State &state) { feed(state, noiseStream(), 4096); }
BENCHMARK(BM_FramerNoise4KiB);

// The physical reference: the same stream copied in the same 4 KiB chunks.
void BM_Memcpy4KiB(benchmark::State &state)
{
    const QByteArray stream = cleanStream();
    std::vector<char> dest(4096);
    for (auto _ : state) {
        for (qsizetype at = 0; at < stream.size(); at += 4096) {
            std::memcpy(dest.data(), stream.constData() + at, size_t(qMin<qsizetype>(4096, stream.size() - at)));
            // Nothing reads dest, so without this the compiler could drop the copies.
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
}
BENCHMARK(BM_Memcpy4KiB);

} // namespace

BENCHMARK_MAIN();
