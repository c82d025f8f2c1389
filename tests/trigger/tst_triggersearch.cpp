/*
 * Checks the trigger search and the tracker built around it against plainScan, a simple
 * point-by-point reading of the same rule. A test generates a signal from a fixed seed, appends it
 * to a PointStore, often in random stretches as live frames would bring it, and calls Scan or
 * Advance after each stretch. Both keep their position between calls, so results must not depend
 * on where the stretches end. The smaller tests use square waves whose edges can be worked out by
 * hand.
 */
#include "PointStore.h"
#include "TriggerSearch.h"
#include "TriggerTracker.h"

#include <QRandomGenerator>
#include <QTest>
#include <cmath>
#include <functional>
#include <vector>

namespace {

// x, y and the null flag of one point as a test builds it.
struct Sample {
    double x;
    double y;
    bool null = false;
};
using Signal = std::vector<Sample>;

// Live points: x the packet number, y exactly a float, as the board's are.
Signal generate(qsizetype n, const std::function<double(qsizetype, QRandomGenerator &)> &f)
{
    // The fixed seed gives the same signal on each call, so a failure can be repeated.
    QRandomGenerator rng(29);
    Signal s;
    s.reserve(std::size_t(n));
    for (qsizetype i = 0; i < n; ++i)
        s.push_back({double(i), double(float(f(i, rng)))});
    return s;
}

// Evenly spread from -amplitude up to, but not including, +amplitude.
double noise(QRandomGenerator &rng, double amplitude) { return (rng.generateDouble() * 2 - 1) * amplitude; }

Signal signalNamed(const QByteArray &name)
{
    constexpr qsizetype N = 300'000; // several pages of the store
    // A period of 97.3 points is not whole, so the crossings fall at changing places between two
    // points.
    if (name == "sine")
        return generate(N, [](qsizetype i, QRandomGenerator &) { return std::sin(double(i) * 2 * M_PI / 97.3); });
    if (name == "square with noise")
        return generate(N, [](qsizetype i, QRandomGenerator &rng) {
            // Low and high for 200 points each. The noise of 0.05 stays inside the hysteresis of
            // 0.1 the tests use, so it adds no triggers.
            return (i / 200 % 2 ? 1.0 : -1.0) + noise(rng, 0.05);
        });
    // One rising edge at 149999.5 and one falling edge at 150099.5.
    if (name == "single pulse")
        return generate(N, [](qsizetype i, QRandomGenerator &) { return i >= 150'000 && i < 150'100 ? 0.5 : -0.5; });
    if (name == "slow ramp crossing once")
        return generate(N, [](qsizetype i, QRandomGenerator &) { return -1 + 2 * double(i) / double(N); });
    // Stays between 0.3 and 0.7, so with level 0 a falling trigger gets armed but does not fire,
    // and a rising one is not even armed.
    if (name == "never crosses")
        return generate(N, [](qsizetype i, QRandomGenerator &) { return 0.5 + 0.2 * std::sin(double(i) / 50); });
    if (name == "sine with gaps") {
        // Null points and x that falls back (a store file's) split the trace.
        Signal s = signalNamed("sine");
        for (qsizetype i = 1000; i < N; i += 2987)
            s[std::size_t(i)].null = true;
        // At index 200000 x drops from 199999 to 194999.5 and then increases again, which makes
        // one break without a null point.
        for (qsizetype i = 200'000; i < N; ++i)
            s[std::size_t(i)].x -= 5000.5;
        return s;
    }
    // qFatal ends the program, so a misspelt name cannot pass as an empty signal and no return is
    // needed.
    qFatal("no signal %s", name.constData());
}

// Appends the half-open range from..to. MarkLastNull acts on the newest point, so it has to come
// right after that point's Append.
void append(PointStore &store, const Signal &s, qsizetype from, qsizetype to)
{
    for (qsizetype i = from; i < to; ++i) {
        const Sample &p = s[std::size_t(i)];
        QVERIFY(store.Append(p.x, p.y));
        if (p.null)
            store.MarkLastNull();
    }
}

// The rule read plainly, point by point over the samples themselves.
std::vector<TriggerHit> plainScan(const Signal &s, const TriggerCondition &c)
{
    std::vector<TriggerHit> hits;
    // low and high mean armed for a rising and for a falling trigger. prev says that px and py
    // hold a usable point.
    bool low = false, high = false, prev = false;
    // Minus infinity lets the first crossing pass any holdoff.
    double px = 0, py = 0, last = -qInf();
    for (qsizetype i = 0; i < qsizetype(s.size()); ++i) {
        const Sample &p = s[std::size_t(i)];
        if (p.null || !std::isfinite(p.y) || (prev && !(p.x > px))) {
            low = high = false; // a gap, or x that does not increase
            // A point whose x fell back is itself valid and starts the next stretch, while a null
            // or non-finite one does not. Either way the point arms nothing.
            prev = !p.null && std::isfinite(p.y);
            px = p.x;
            py = p.y;
            continue;
        }
        bool crossed = false, rising = false;
        if (c.slope != TriggerSlope::Falling) {
            // With level 0 and hysteresis 0.1 a point at -0.2 arms, one at -0.05 does not, and the
            // first armed point at 0 or above fires. Firing disarms, so y must go below -0.1 again
            // before the next rising trigger.
            if (p.y < c.level - c.hysteresis)
                low = true;
            else if (low && p.y >= c.level)
                low = false, crossed = rising = true;
        }
        if (c.slope != TriggerSlope::Rising) {
            if (p.y > c.level + c.hysteresis)
                high = true;
            else if (high && p.y <= c.level)
                high = false, crossed = true;
        }
        if (crossed) {
            // Straight line between the two points: from (99, -1) to (100, 1) with level 0 gives
            // 99.5. The divisor is not zero, because while armed the previous point was still on
            // the other side of the level. The clamp keeps rounding from moving x outside the
            // pair.
            const double x = std::clamp(px + (c.level - py) / (p.y - py) * (p.x - px), px, p.x);
            // Holdoff counts from the last reported hit, not from the last crossing. A crossing
            // dropped here has still used up its arming.
            if (x >= last + c.holdoff) {
                hits.push_back({x, i, rising});
                last = x;
            }
        }
        prev = true;
        px = p.x;
        py = p.y;
    }
    return hits;
}

// Calls row once for every signal of the tables.
void addSignalRows(const std::function<void(const QByteArray &)> &row)
{
    const char *signalNames[] = {"sine", "square with noise", "single pulse", "slow ramp crossing once",
                                 "never crosses", "sine with gaps"};
    for (const char *name : signalNames)
        row(name);
}

const char *slopeName(TriggerSlope s)
{
    return s == TriggerSlope::Rising ? "rising" : s == TriggerSlope::Falling ? "falling" : "either";
}

} // namespace

// Lets the enums be stored in QVariant, which the addColumn and QFETCH test tables rely on. The
// macro has to stand outside any namespace.
Q_DECLARE_METATYPE(TriggerSlope)
Q_DECLARE_METATYPE(TriggerMode)

class TestTriggerSearch : public QObject {
    Q_OBJECT
private slots:
    void scanEqualsPlainScan_data();
    void scanEqualsPlainScan();
    void hysteresisStopsRetriggeringOnNoise();
    void holdoffSkipsEdges();
    void trackerShowsNewestWholeTrigger_data();
    void trackerShowsNewestWholeTrigger();
    void singleCapturesOnceAndRearms();
    void clearedChannelIsSearchedAgain();
};

void TestTriggerSearch::scanEqualsPlainScan_data()
{
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<TriggerSlope>("slope");
    QTest::addColumn<double>("holdoff");
    addSignalRows([](const QByteArray &name) {
        for (TriggerSlope slope : {TriggerSlope::Rising, TriggerSlope::Falling, TriggerSlope::Either}) {
            QTest::addRow("%s, %s", name.constData(), slopeName(slope)) << name << slope << 0.0;
            // A holdoff of 150 exceeds the sine's period of 97.3, so every second rising edge is
            // skipped there.
            QTest::addRow("%s, %s, holdoff", name.constData(), slopeName(slope)) << name << slope << 150.0;
        }
    });
}

void TestTriggerSearch::scanEqualsPlainScan()
{
    QFETCH(QByteArray, signal);
    QFETCH(TriggerSlope, slope);
    QFETCH(double, holdoff);
    const Signal s = signalNamed(signal);
    const TriggerCondition c{0, 0.1, slope, holdoff};
    const std::vector<TriggerHit> expected = plainScan(s, c);

    // Stretches of every size, as frames bring them, searched as they come.
    PointStore store;
    // skipping gets the signal in stretches through Scan; every gets it whole through ScanEvery.
    // Both must find the hits of plainScan.
    TriggerSearch skipping(c), every(c);
    std::vector<TriggerHit> found, foundEvery;
    QRandomGenerator rng(7);
    for (qsizetype at = 0; at < qsizetype(s.size());) {
        // Steps of 1 to 9000 points, the last one cut to the end of the signal.
        const qsizetype next = std::min<qsizetype>(qsizetype(s.size()), at + 1 + rng.bounded(9000));
        append(store, s, at, next);
        // Scan adds to found, so the vector collects the hits of all calls.
        skipping.Scan(store, store.Count(), found);
        at = next;
    }
    every.ScanEvery(store, store.Count(), foundEvery);
    // Must come first: QCOMPARE leaves the test on a mismatch, so the loop does not index past the
    // end of found.
    QCOMPARE(found.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        QCOMPARE(found[k].index, expected[k].index);
        QCOMPARE(found[k].x, expected[k].x);
        QCOMPARE(found[k].rising, expected[k].rising);
    }
    QVERIFY(foundEvery == expected);
    // The whole store has been consumed, so a further Scan would begin with the next point
    // appended.
    QCOMPARE(skipping.Next(), store.Count());
    if (signal == "never crosses")
        QVERIFY(found.empty());
    // The ramp starts at -1 and only rises, which gives one rising hit and no falling one.
    if (signal == "slow ramp crossing once")
        QCOMPARE(qsizetype(found.size()), slope == TriggerSlope::Falling ? 0 : 1);
    // Only without holdoff: the falling edge comes 100 after the rising one, so a holdoff of 150
    // would drop it for Either.
    if (signal == "single pulse" && holdoff == 0)
        QCOMPARE(qsizetype(found.size()), slope == TriggerSlope::Either ? 2 : 1);
}

void TestTriggerSearch::hysteresisStopsRetriggeringOnNoise()
{
    // A slow edge with noise around the level crosses it many times.
    const Signal s = generate(100'000, [](qsizetype i, QRandomGenerator &rng) {
        // The ramp climbs 0.00002 per point, so it takes about 5000 points to pass through the
        // noise band from -0.05 to 0.05.
        return -1 + 2 * double(i) / 100'000 + noise(rng, 0.05);
    });
    PointStore store;
    append(store, s, 0, qsizetype(s.size()));
    // At 0.2 the ramp arms once below -0.2 and fires once. Afterwards noise of 0.05 cannot bring
    // it from above 0.2 back to the level.
    for (double h : {0.0, 0.2}) {
        std::vector<TriggerHit> found;
        TriggerSearch search({0, h, TriggerSlope::Either, 0});
        search.Scan(store, store.Count(), found);
        QVERIFY(found == plainScan(s, {0, h, TriggerSlope::Either, 0}));
        if (h == 0)
            QVERIFY2(found.size() > 10, "noise at the level retriggers without hysteresis");
        else
            QCOMPARE(found.size(), std::size_t(1));
    }
}

void TestTriggerSearch::holdoffSkipsEdges()
{
    // Edges every 100 packets; a holdoff of 250 lets every third fire.
    const Signal s = generate(10'000, [](qsizetype i, QRandomGenerator &) { return i / 50 % 2 ? 1.0 : -1.0; });
    PointStore store;
    append(store, s, 0, qsizetype(s.size()));
    std::vector<TriggerHit> found;
    // Rising edges lie at 49.5, 149.5, 249.5 and 349.5. After the hit at 49.5 the next may come
    // from 299.5 on, which makes it the one at 349.5, 300 later.
    TriggerSearch search({0, 0.1, TriggerSlope::Rising, 250});
    search.Scan(store, store.Count(), found);
    QVERIFY(found.size() > 2);
    for (std::size_t k = 1; k < found.size(); ++k)
        QCOMPARE(found[k].x - found[k - 1].x, 300.0);
    QCOMPARE(found.front().x, 49.5);
}

void TestTriggerSearch::trackerShowsNewestWholeTrigger_data()
{
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<TriggerSlope>("slope");
    QTest::addColumn<TriggerMode>("mode");
    addSignalRows([](const QByteArray &name) {
        // The expectations below turn x into an index, which only holds while x equals the packet
        // number. This signal breaks that.
        if (name == "sine with gaps")
            return;
        for (TriggerSlope slope : {TriggerSlope::Rising, TriggerSlope::Falling, TriggerSlope::Either})
            for (TriggerMode mode : {TriggerMode::Auto, TriggerMode::Normal, TriggerMode::Single})
                QTest::addRow("%s, %s, %s", name.constData(), slopeName(slope),
                              mode == TriggerMode::Auto     ? "auto"
                              : mode == TriggerMode::Normal ? "normal"
                                                            : "single")
                    << name << slope << mode;
    });
}

void TestTriggerSearch::trackerShowsNewestWholeTrigger()
{
    QFETCH(QByteArray, signal);
    QFETCH(TriggerSlope, slope);
    QFETCH(TriggerMode, mode);
    const Signal s = signalNamed(signal);
    const TriggerCondition c{0, 0.1, slope, 0};
    const std::vector<TriggerHit> hits = plainScan(s, c);
    // A trigger at x is shown from x - 40 to x + 360.
    constexpr double Span = 400, Position = 0.1;

    PointStore store;
    TriggerTracker tracker;
    tracker.Arm(c, mode, 0);
    QRandomGenerator rng(11);
    std::optional<double> since;
    for (qsizetype at = 0; at < qsizetype(s.size());) {
        const qsizetype next = std::min<qsizetype>(qsizetype(s.size()), at + 1 + rng.bounded(300));
        append(store, s, at, next);
        at = next;
        const std::optional<double> min = tracker.Advance(store, Span, Position);

        // What the frame must show: the triggers whose view is whole by now.
        const double newest = double(at - 1), frontier = newest - (1 - Position) * Span;
        const qsizetype end = frontier < 0 ? 0 : std::min(at, qsizetype(std::floor(frontier)) + 1);
        std::vector<TriggerHit> whole;
        for (const TriggerHit &h : hits)
            if (h.index < end)
                whole.push_back(h);
        // Auto mode measures its waiting from here: from the first frame's frontier until a
        // trigger is whole, then from the newest whole trigger.
        if (!since)
            since = frontier;
        if (!whole.empty())
            since = whole.back().x;
        // Single keeps the first whole trigger, where the other modes follow the newest. Found
        // must stay at 1 however many edges come later.
        if (mode == TriggerMode::Single) {
            if (whole.empty()) {
                QVERIFY(!min);
                QCOMPARE(tracker.CurrentState(), TriggerTracker::State::Waiting);
            } else {
                QCOMPARE(tracker.CurrentState(), TriggerTracker::State::Captured);
                QCOMPARE(*min, whole.front().x - Position * Span);
                QCOMPARE(tracker.Found(), qint64(1));
            }
        } else if (mode == TriggerMode::Auto && frontier - *since > Span) {
            // Auto stops waiting once the frontier is more than one span past the last whole
            // trigger. After a hit at 149999.5 that is a frontier beyond 150399.5; the view then
            // simply ends at the newest point.
            QCOMPARE(tracker.CurrentState(), TriggerTracker::State::FreeRunning);
            QCOMPARE(*min, newest - Span);
        } else if (whole.empty()) {
            QVERIFY(!min);
            QCOMPARE(tracker.CurrentState(), TriggerTracker::State::Waiting);
        } else {
            QCOMPARE(tracker.CurrentState(), TriggerTracker::State::Triggered);
            QCOMPARE(*min, whole.back().x - Position * Span);
        }
    }
}

void TestTriggerSearch::singleCapturesOnceAndRearms()
{
    // Edges every 200 packets.
    const Signal s = generate(5'000, [](qsizetype i, QRandomGenerator &) { return i / 100 % 2 ? 1.0 : -1.0; });
    PointStore store;
    TriggerTracker tracker;
    const TriggerCondition c{0, 0.1, TriggerSlope::Rising, 0};
    tracker.Arm(c, TriggerMode::Single, 0);
    append(store, s, 0, 1000);
    // Rising edges lie at 99.5, 299.5 and so on. Several already have a whole view among these
    // 1000 points, and the first must win. Position 0.5 of a span of 100 puts the left edge 50
    // before it.
    QCOMPARE(tracker.Advance(store, 100, 0.5), std::optional<double>(99.5 - 50));
    QCOMPARE(tracker.CurrentState(), TriggerTracker::State::Captured);
    // Later edges change nothing: the capture stays.
    append(store, s, 1000, 3000);
    QCOMPARE(tracker.Advance(store, 100, 0.5), std::optional<double>(99.5 - 50));
    QCOMPARE(tracker.Found(), qint64(1));

    // Armed again from the newest point: the next edge after it.
    tracker.Arm(c, TriggerMode::Single, store.Count());
    // Arming drops the old capture, and the edges before index 3000 must not be found again.
    QVERIFY(!tracker.Advance(store, 100, 0.5));
    QCOMPARE(tracker.CurrentState(), TriggerTracker::State::Waiting);
    append(store, s, 3000, 3100); // edge at 3099.5, its view not yet whole
    QVERIFY(!tracker.Advance(store, 100, 0.5));
    // The view of the edge at 3099.5 reaches to 3149.5, and the newest point is now 3199.
    append(store, s, 3100, 3200);
    QCOMPARE(tracker.Advance(store, 100, 0.5), std::optional<double>(3099.5 - 50));
    QCOMPARE(tracker.CurrentState(), TriggerTracker::State::Captured);
}

void TestTriggerSearch::clearedChannelIsSearchedAgain()
{
    const Signal s = generate(2'000, [](qsizetype i, QRandomGenerator &) { return i / 100 % 2 ? 1.0 : -1.0; });
    PointStore store;
    TriggerTracker tracker;
    tracker.Arm({0, 0.1, TriggerSlope::Rising, 0}, TriggerMode::Normal, 0);
    append(store, s, 0, 2000);
    // The newest edge is at 1899.5 and its view ends at 1989.5, inside the 2000 points.
    QCOMPARE(tracker.Advance(store, 100, 0.1), std::optional<double>(1899.5 - 10));
    store.Clear();
    append(store, s, 0, 500);
    // There was no new Arm, yet edges at lower indices than those already searched must be found.
    // The result is 299.5, because the view of that edge ends at 389.5, while an edge at 499.5
    // would need point 500.
    QCOMPARE(tracker.Advance(store, 100, 0.1), std::optional<double>(299.5 - 10));
}

// Runs on a QCoreApplication, so no display is needed. The .moc include has to follow because the
// Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestTriggerSearch)
#include "tst_triggersearch.moc"
