/*
 * Checks the range statistics that PointStore returns against a slow, direct calculation over the
 * same points. Each larger test builds a vector of points, replays it into a store with fill(),
 * then asks both the store and reference() for the same x range and hands the two results to
 * compare(). Random sequences cover mixed kinds of runs, while the fixed cases aim at precision,
 * tiny inputs and nulls at block edges. The generators use fixed seeds, so a failing range can be
 * reproduced.
 */
#include "PointStore.h"

#include <QRandomGenerator>
#include <QTest>
#include <cmath>
#include <vector>

namespace {

using Points = std::vector<PlotPoint>;

// Runs of points of random kinds: live runs (whole x advancing by one, float y),
// runs with fractional x and double y, nulls, jumps in x, x falling back to
// earlier values, and values that cannot be drawn.
Points mixedPoints(int n, quint32 seed, bool fallBack)
{
    QRandomGenerator rng(seed);
    Points p;
    double x = 0;
    while (int(p.size()) < n) {
        // A run has 1 to 30000 points, so a 400000 point sequence switches kind many times at
        // arbitrary positions. Kind 4 is drawn only with fallBack; without it x never decreases.
        const int len = 1 + int(rng.bounded(30000));
        const int kind = int(rng.bounded(fallBack ? 5 : 4));
        const double offset = rng.generateDouble() * 4 - 2;
        for (int i = 0; i < len && int(p.size()) < n; ++i) {
            const double noise = rng.generateDouble() - 0.5;
            switch (kind) {
            case 0: // live
                p.push_back({x++, double(float(offset + 1e-3 * noise)), false});
                break;
            case 1: // general, with some nulls and non-finite values
                x += 0.25;
                p.push_back({x, offset + 1e-6 * noise, rng.bounded(50) == 0});
                // Replaces y after the push, independently of the null flag, so a point may be
                // both null and non-finite. reference() skips it either way.
                if (rng.bounded(5000) == 0)
                    p.back().y = rng.bounded(2) ? qInf() : qQNaN();
                break;
            case 2: // live with nulls
                p.push_back({x++, double(float(offset + noise)), rng.bounded(300) == 0});
                break;
            case 3: // a jump forward, then live
                if (i == 0)
                    x += 1000;
                p.push_back({x++, double(float(noise)), false});
                break;
            default: // x falls back
                if (i == 0)
                    x = std::floor(x * rng.generateDouble());
                // The floor above puts x back on whole numbers, even if an earlier general run
                // left it on a quarter.
                p.push_back({x++, double(float(offset + noise)), false});
                break;
            }
        }
    }
    return p;
}

// A null goes in as an ordinary point first and is marked afterwards, so MarkLastNull() has to run
// before the next Append().
void fill(PointStore &s, const Points &points)
{
    for (const PlotPoint &p : points) {
        s.Append(p.x, p.y);
        if (p.null)
            s.MarkLastNull();
    }
}

struct Reference {
    qint64 count = 0;
    long double mean = 0, sd = 0;
    double lo = qInf(), hi = -qInf(), last = qQNaN();
};

// The plain way, in long double: every point, two passes.
Reference reference(const Points &p, double xa, double xb)
{
    Reference r;
    // Both ends are inclusive, and a NaN bound matches nothing because its comparisons are false.
    auto in = [&](const PlotPoint &q) { return !q.null && std::isfinite(q.y) && q.x >= xa && q.x <= xb; };
    long double sum = 0;
    for (const PlotPoint &q : p)
        if (in(q)) {
            sum += q.y;
            ++r.count;
            r.lo = std::min(r.lo, q.y);
            r.hi = std::max(r.hi, q.y);
            // The last value in order of appending, which is not the one with the largest x once x
            // has fallen back.
            r.last = q.y;
        }
    if (r.count == 0)
        return r;
    r.mean = sum / r.count;
    long double m2 = 0;
    for (const PlotPoint &q : p)
        if (in(q))
            m2 += (q.y - r.mean) * (q.y - r.mean);
    // Divides by the count, not by count - 1, so a single point gives 0.
    r.sd = std::sqrt(m2 / r.count);
    return r;
}

// A failed QVERIFY2 returns from this function only, so callers that loop must look at
// currentTestFailed() themselves.
void compare(const PointStats &got, const Reference &want, const char *where)
{
    QVERIFY2(got.count == want.count, where);
    if (want.count == 0)
        return;
    // The mean's tolerance scales with the larger of mean and deviation; relative to a mean close
    // to zero alone, it would be too tight to meet.
    const double scale = std::max(std::abs(double(want.mean)), double(want.sd));
    QVERIFY2(std::abs(got.mean - double(want.mean)) <= 1e-12 * scale, where);
    QVERIFY2(std::abs(got.StdDev() - double(want.sd)) <= 1e-9 * double(want.sd) + 1e-300, where);
    // Extremes and the last value are copied from points, not computed, so they must match
    // exactly.
    QVERIFY2(got.lo == want.lo && got.hi == want.hi, where);
    QVERIFY2(got.last == want.last, where);
}

} // namespace

class TestPointStats : public QObject {
    Q_OBJECT
private slots:
    void randomRanges_data();
    void randomRanges();
    void largeOffsetTinyNoise_data();
    void largeOffsetTinyNoise();
    void smallCases();
    void nulledLastPointLeavesTheBlock();
};

void TestPointStats::randomRanges_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<bool>("fallBack");
    // Past a few groups of blocks, so groups, whole blocks and edges all meet.
    QTest::newRow("forward x") << 400'000 << 1u << false;
    QTest::newRow("x falls back") << 400'000 << 2u << true;
    QTest::newRow("short, one open block") << 3'000 << 3u << true;
}

void TestPointStats::randomRanges()
{
    QFETCH(int, count);
    QFETCH(quint32, seed);
    QFETCH(bool, fallBack);
    const Points p = mixedPoints(count, seed, fallBack);
    PointStore s;
    fill(s, p);
    double xmax = 0;
    for (const PlotPoint &q : p)
        xmax = std::max(xmax, q.x);

    QRandomGenerator rng(seed + 100);
    // Everything, the whole span from zero, and a range of zero width that must still catch the
    // point at xmax.
    std::vector<std::pair<double, double>> ranges{{-qInf(), qInf()}, {0, xmax}, {xmax, xmax}};
    for (int i = 0; i < 40; ++i) {
        // Wide and narrow ranges, on whole and fractional x.
        const double a = rng.generateDouble() * xmax;
        // Odd i gives widths up to the full span, even i up to a thousandth of it.
        const double w = (i % 2 ? rng.generateDouble() : rng.generateDouble() * 1e-3) * xmax;
        ranges.push_back({i % 3 ? std::floor(a) : a, a + w});
    }
    for (auto [xa, xb] : ranges) {
        // 17 significant digits identify a double exactly, so the failing range can be copied from
        // the message.
        const QByteArray where = QByteArray::number(xa, 'g', 17) + " .. " + QByteArray::number(xb, 'g', 17);
        compare(s.Stats(xa, xb), reference(p, xa, xb), where.constData());
        if (QTest::currentTestFailed())
            return;
    }
}

void TestPointStats::largeOffsetTinyNoise_data()
{
    QTest::addColumn<bool>("live");
    QTest::newRow("live floats") << true;
    QTest::newRow("doubles") << false;
}

void TestPointStats::largeOffsetTinyNoise()
{
    // 2.5 V with noise of a few 24-bit steps: raw sums of squares would lose
    // the noise entirely.
    QFETCH(bool, live);
    QRandomGenerator rng(7);
    Points p;
    for (int i = 0; i < 300'000; ++i) {
        // The rounding yields whole steps from -4 to 4, so y stays within 1.2e-6 of 2.5 and the
        // deviation is about 7e-7.
        const double y = 2.5 + 3e-7 * std::round(8 * (rng.generateDouble() - 0.5));
        p.push_back({live ? double(i) : i + 0.5, live ? double(float(y)) : y, false});
    }
    PointStore s;
    fill(s, p);
    const Reference want = reference(p, 1000, 299'000);
    // Makes sure the noise survived the conversion to float and the reference calculation;
    // otherwise the comparison would prove little.
    QVERIFY(want.sd > 5e-7);
    compare(s.Stats(1000, 299'000), want, "offset");
}

void TestPointStats::smallCases()
{
    PointStore s;
    QCOMPARE(s.Stats(-qInf(), qInf()).count, 0);
    s.Append(10, 1.25);
    PointStats one = s.Stats(10, 10);
    QCOMPARE(one.count, 1);
    QCOMPARE(one.mean, 1.25);
    QCOMPARE(one.StdDev(), 0.0);
    QCOMPARE(one.Rms(), 1.25);
    QCOMPARE(one.PeakToPeak(), 0.0);
    QCOMPARE(one.last, 1.25);
    s.Append(11, -1.25);
    QCOMPARE(s.Stats(10.2, 10.8).count, 0); // between two points
    QCOMPARE(s.Stats(12, 20).count, 0);     // past the last
    QCOMPARE(s.Stats(11, 10).count, 0);     // reversed
    QCOMPARE(s.Stats(qQNaN(), 20).count, 0);
    const PointStats two = s.Stats(0, 20);
    // The mean is 0 and both deviations are 1.25, so sqrt(2 * 1.5625 / 2) = 1.25; dividing by
    // count - 1 would give about 1.77.
    QCOMPARE(two.StdDev(), 1.25);
    QCOMPARE(two.Rms(), 1.25);
    QCOMPARE(two.last, -1.25);
}

void TestPointStats::nulledLastPointLeavesTheBlock()
{
    // A null marked on a live point moves it to a general page, and drops the
    // live page if that was its only point: the blocks must follow.
    auto live = [](Points &p, qsizetype n) {
        // Continues on the next whole x: after general points ending at 99.5, the run starts at
        // 100.
        const double x0 = p.empty() ? 0 : std::floor(p.back().x) + 1;
        for (qsizetype i = 0; i < n; ++i)
            p.push_back({x0 + double(i), double((i * 7) % 11), false});
    };
    const qsizetype block = PointStore::Block2, group = block * PointStore::StatsGroup;
    // The number of live points ahead of the null: none, so that it is alone on its page, then
    // counts on and just past block, group and page sizes.
    for (qsizetype before : {qsizetype(0), qsizetype(1), block, group, group + 1, PointStore::LivePageSize}) {
        for (bool afterGeneral : {false, true}) {
            Points p;
            if (afterGeneral)
                for (int i = 0; i < 100; ++i)
                    p.push_back({i + 0.5, 3.0 + i, false});
            live(p, before + 1);
            p.back().null = true;
            // 50 lies above the 0 to 10 of the live runs, so without general points the maximum
            // shows whether the point right after the null was counted.
            p.push_back({p.back().x + 1, 50, false});
            live(p, group + 10);
            PointStore s;
            fill(s, p);
            const double mid = p[p.size() / 2].x;
            // The point at mid belongs to both halves, as both ends are inclusive.
            for (auto [xa, xb] : {std::pair{-qInf(), qInf()}, {-qInf(), mid}, {mid, qInf()}}) {
                compare(s.Stats(xa, xb), reference(p, xa, xb), "around a null");
                if (QTest::currentTestFailed())
                    return;
            }
        }
    }
}

QTEST_APPLESS_MAIN(TestPointStats)
#include "tst_pointstats.moc"
