// The memo under the hexadecimal echo: 84-byte appends until it holds 100 MB,
// each timed with and without a repaint of what is in view, at 1, 10 and
// 100 MB held; and the two conversion buttons' work on 1 and 10 MB.
#include "HexText.h"
#include "TMemo.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

QByteArray packet(int n)
{
    QByteArray p(28, '\0');
    p[0] = 'U';
    for (int i = 1; i < 27; ++i)
        p[i] = char(1 + (n * 7 + i * 13) % 255); // no zero, so text echoes keep every byte
    p[27] = '\r';
    return p;
}

std::unique_ptr<TMemo> windowMemo()
{
    auto memo = std::make_unique<TMemo>();
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    memo->setFont(font);
    memo->resize(281, 409);
    memo->show();
    return memo;
}

TMemo *echoMemo()
{
    static const std::unique_ptr<TMemo> memo = windowMemo();
    return memo.get();
}

// Appends hex echoes until the memo holds at least `bytes`; gives the
// longest single append on the way, in microseconds.
double fillTo(qint64 bytes)
{
    TMemo *memo = echoMemo();
    QElapsedTimer clock;
    qint64 longest = 0;
    for (int n = 0; memo->Editor().Size() < bytes; ++n) {
        const QByteArray echo = BytesToHex(packet(n));
        clock.start();
        memo->Append(echo);
        longest = std::max(longest, clock.nsecsElapsed());
    }
    return double(longest) / 1000;
}

void repaint(TMemo *memo, QImage &image)
{
    memo->viewport()->render(&image);
}

void appendEcho(benchmark::State &state, bool paint)
{
    const double longest = fillTo(state.range(0));
    if (longest > 0)
        state.counters["fill_max_us"] = longest;
    TMemo *memo = echoMemo();
    QImage image(memo->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    const QByteArray echo = BytesToHex(packet(1));
    for (auto _ : state) {
        memo->Append(echo);
        if (paint)
            repaint(memo, image);
    }
    state.SetBytesProcessed(state.iterations() * echo.size());
    state.SetItemsProcessed(state.iterations());
    state.counters["held_MB"] = double(memo->Editor().Size()) / 1e6;
    state.counters["rows"] = double(memo->Editor().Layout().RowCount());
}

void BM_Append(benchmark::State &state)
{
    appendEcho(state, false);
}

void BM_AppendAndRepaint(benchmark::State &state)
{
    appendEcho(state, true);
}

// The user types a character at the start of the full echo memo and takes it
// back: the worst place for an edit, since every byte after it moves.
void BM_TypeAtStart(benchmark::State &state)
{
    fillTo(state.range(0));
    TMemo *memo = echoMemo();
    QImage image(memo->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    const auto key = [memo](int code, Qt::KeyboardModifiers mods, const QString &text) {
        QKeyEvent press(QEvent::KeyPress, code, mods, text);
        QCoreApplication::sendEvent(memo, &press);
    };
    key(Qt::Key_Home, Qt::ControlModifier, QString());
    for (auto _ : state) {
        key(Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        repaint(memo, image);
        key(Qt::Key_Backspace, Qt::NoModifier, QString());
        repaint(memo, image);
    }
    state.SetItemsProcessed(state.iterations() * 2);
    state.counters["held_MB"] = double(memo->Editor().Size()) / 1e6;
}

QByteArray textEchoes(qint64 bytes)
{
    QByteArray text;
    text.reserve(bytes + 28);
    for (int n = 0; text.size() < bytes; ++n)
        text += packet(n);
    return text;
}

// "String->HEX" on a memo holding range(0) bytes of text echoes.
void BM_StringToHex(benchmark::State &state)
{
    auto memo = windowMemo();
    const QByteArray text = textEchoes(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        memo->SetText(text);
        state.ResumeTiming();
        memo->SetText(BytesToHex(memo->Text()));
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}

// "Hex->String" on a memo holding range(0) bytes of hex text.
void BM_HexToString(benchmark::State &state)
{
    auto memo = windowMemo();
    const QByteArray hex = BytesToHex(textEchoes(state.range(0) / 3));
    for (auto _ : state) {
        state.PauseTiming();
        memo->SetText(hex);
        state.ResumeTiming();
        memo->SetText(HexToBytes(StripSpaces(memo->Text())));
    }
    state.SetBytesProcessed(state.iterations() * hex.size());
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The echo memo only grows, so the sizes run in order.
    for (const qint64 held : {1'000'000LL, 10'000'000LL, 100'000'000LL}) {
        // Fixed counts, so the memo grows by well under 1 MB while measured.
        benchmark::RegisterBenchmark("BM_Append", BM_Append)->Arg(held)->Iterations(5000)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("BM_AppendAndRepaint", BM_AppendAndRepaint)
            ->Arg(held)->Iterations(2000)->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark("BM_TypeAtStart", BM_TypeAtStart)
        ->Arg(100'000'000)->Iterations(20)->Unit(benchmark::kMillisecond);
    for (const qint64 size : {1'000'000LL, 10'000'000LL}) {
        benchmark::RegisterBenchmark("BM_StringToHex", BM_StringToHex)->Arg(size)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_HexToString", BM_HexToString)->Arg(size)->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
