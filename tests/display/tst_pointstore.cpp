#include "PointStore.h"

#include <QRandomGenerator>
#include <QTest>
#include <cmath>
#include <vector>

namespace {

using Points = std::vector<PlotPoint>;

// Live points as the feed appends them: x the sample counter, y a float.
Points livePoints(int n, qint64 firstX, quint32 seed)
{
    QRandomGenerator rng(seed);
    Points p;
    for (int i = 0; i < n; ++i)
        p.push_back({double(firstX + i), double(float(rng.generateDouble() * 5 - 2.5)), false});
    return p;
}

// A null is appended as an ordinary point and then flagged, so MarkLastNull() must come before the
// next Append(). Its y goes in as 0, whatever the list holds.
void fill(PointStore &s, const Points &points)
{
    for (const PlotPoint &p : points) {
        s.Append(p.x, p.null ? 0 : p.y);
        if (p.null)
            s.MarkLastNull();
    }
}

// The y range of the non-null points [a, b), worked out the plain way.
YRange plainRange(const Points &p, qsizetype a, qsizetype b)
{
    YRange r;
    for (qsizetype i = a; i < b; ++i)
        if (!p[std::size_t(i)].null)
            r.Add(p[std::size_t(i)].y);
    return r;
}

// Comparing with == would take -0.0 for 0.0 and miss a lost sign.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Multi-point pieces of a point list, worked out the plain way.
std::vector<std::pair<qsizetype, qsizetype>> plainPieces(const Points &p)
{
    std::vector<std::pair<qsizetype, qsizetype>> out;
    qsizetype start = -1;
    // Runs one step past the last point so that a piece still open at the end gets closed; the
    // size checks keep p[i] from being read there.
    for (qsizetype i = 0; i <= qsizetype(p.size()); ++i) {
        // A value that cannot be drawn splits the trace like a null point.
        const bool gap = i < qsizetype(p.size()) && (p[i].null || !std::isfinite(p[i].y));
        // With start >= 0 there is an earlier point, so p[i - 1] is valid. Writing !(a > b) makes
        // an equal x end the piece as well as a smaller one.
        const bool ends = i == qsizetype(p.size()) || gap || (start >= 0 && !(p[i].x > p[i - 1].x));
        if (ends && start >= 0) {
            if (i - 1 > start)
                out.push_back({start, i - 1});
            start = -1;
        }
        // A point that ended a piece by stepping back also starts the next one. For x 65534,
        // 65535, 0, 1, step 2 records {0, 1} and sets start to 2, and step 4 records {2, 3}.
        if (i < qsizetype(p.size()) && !gap && start < 0)
            start = i;
    }
    return out;
}

// Leaves out pieces of a single point, as plainPieces() does, so the two lists can be compared
// directly. Both ends are inclusive.
std::vector<std::pair<qsizetype, qsizetype>> storePieces(const PointStore &s)
{
    std::vector<std::pair<qsizetype, qsizetype>> out;
    for (const PointPiece &p : s.Pieces())
        if (p.last > p.first)
            out.push_back({p.first, p.last});
    return out;
}

} // namespace

// Lets QTest carry the list in a data column. It stands outside the unnamed namespace because the
// macro specialises a Qt template.
Q_DECLARE_METATYPE(Points)

class TestPointStore : public QObject {
    Q_OBJECT
private slots:
    void readsBackExactly_data();
    void readsBackExactly();
    void piecesSplitAtNullsAndBackwardSteps_data();
    void piecesSplitAtNullsAndBackwardSteps();
    void rangeAndLowerBoundMatchAPlainScan();
    void rangeOfTheGrowingEndMatchesAPlainScan();
    void clearFreesStorage();
};

void TestPointStore::readsBackExactly_data()
{
    QTest::addColumn<Points>("points");
    QTest::newRow("live, several pages") << livePoints(200'000, 0, 1);
    QTest::newRow("live past 65535") << livePoints(70'000, 65'000, 2);
    // x reaches 2^32 = 4,294,967,296 at index 67,296, so the counter outgrows 32 bits within the
    // row.
    QTest::newRow("live in the billions") << livePoints(70'000, 4'294'900'000, 5);

    Points general;
    QRandomGenerator rng(3);
    for (int i = 0; i < 10'000; ++i)
        general.push_back({i * 0.25 - 7, rng.generateDouble() * 1e10 - 5e9, i % 97 == 5});
    QTest::newRow("store-file points with nulls") << general;

    // Every third y becomes a double that no float can hold, while its neighbours stay float
    // values, so the two kinds alternate closely. Indexes 7 and 4999 are not multiples of 3, so
    // the nulls fall on float points.
    Points mixed = livePoints(5000, 100, 4);
    for (int i = 0; i < 5000; i += 3)
        mixed[std::size_t(i)].y = 0.300000011920929; // not a float
    mixed[7].null = true;
    mixed[4999].null = true;
    // x falls from 5099 to -0.0, rises to 1e300 and falls again to 3, which leaves {5000, 5001} as
    // the last piece of several points.
    mixed.push_back({-0.0, -0.0, false});
    mixed.push_back({1e300, 2.5, false});
    mixed.push_back({3, 1.0 / 3, false});
    mixed.push_back({4, qInf(), false});
    mixed.push_back({5, -qInf(), false});
    QTest::newRow("mixed kinds, signed zero, huge x") << mixed;
}

void TestPointStore::readsBackExactly()
{
    QFETCH(Points, points);
    PointStore s;
    fill(s, points);
    QCOMPARE(s.Count(), qsizetype(points.size()));
    for (qsizetype i = 0; i < s.Count(); ++i) {
        const PlotPoint got = s.Point(i), want = points[std::size_t(i)];
        // The y of a null point is not compared, because fill() replaced it with 0.
        if (!sameBits(got.x, want.x) || got.null != want.null || (!want.null && !sameBits(got.y, want.y)))
            QFAIL(qPrintable(QString("point %1: (%2, %3, %4) instead of (%5, %6, %7)")
                                 .arg(i).arg(got.x).arg(got.y).arg(got.null)
                                 .arg(want.x).arg(want.y).arg(want.null)));
        QCOMPARE(s.X(i), want.x);
    }
    QCOMPARE(storePieces(s), plainPieces(points));
}

void TestPointStore::piecesSplitAtNullsAndBackwardSteps_data()
{
    QTest::addColumn<Points>("points");
    QTest::addColumn<QList<qsizetype>>("pieces"); // first, last pairs of multi-point pieces

    QTest::newRow("one point draws nothing") << Points{{0, 1, false}} << QList<qsizetype>{};
    QTest::newRow("two points") << Points{{0, 1, false}, {1, 2, false}} << QList<qsizetype>{0, 1};
    QTest::newRow("null splits")
        << Points{{0, 1, false}, {1, 2, false}, {2, 0, true}, {3, 1, false}, {4, 1, false}}
        << QList<qsizetype>{0, 1, 3, 4};
    QTest::newRow("null leaves single points")
        << Points{{0, 1, false}, {1, 0, true}, {2, 1, false}, {3, 0, true}} << QList<qsizetype>{};
    QTest::newRow("leading and double nulls")
        << Points{{0, 0, true}, {1, 0, true}, {2, 1, false}, {3, 1, false}} << QList<qsizetype>{2, 3};
    QTest::newRow("forward jump stays one piece")
        << Points{{5, 1, false}, {6, 1, false}, {900, 2, false}} << QList<qsizetype>{0, 2};
    QTest::newRow("x falling back starts a piece")
        << Points{{65534, 0.1, false}, {65535, 0.1, false}, {0, 0.2, false}, {1, 0.2, false}}
        << QList<qsizetype>{0, 1, 2, 3};
    // The infinite point also cuts off index 0, which is left as a single point and so is missing
    // from the expected pairs.
    QTest::newRow("an infinite value splits like a null")
        << Points{{0, 1, false}, {1, qInf(), false}, {2, 1, false}, {3, 1, false}} << QList<qsizetype>{2, 3};
    QTest::newRow("equal x starts a piece")
        << Points{{1, 1, false}, {2, 1, false}, {2, 3, false}, {3, 1, false}} << QList<qsizetype>{0, 1, 2, 3};
}

void TestPointStore::piecesSplitAtNullsAndBackwardSteps()
{
    QFETCH(Points, points);
    QFETCH(QList<qsizetype>, pieces);
    PointStore s;
    fill(s, points);
    QList<qsizetype> got;
    for (auto [f, l] : storePieces(s))
        got << f << l;
    QCOMPARE(got, pieces);
}

void TestPointStore::rangeAndLowerBoundMatchAPlainScan()
{
    // A general prefix with nulls, then live points: both page kinds and all
    // three index levels.
    Points p;
    QRandomGenerator rng(9);
    for (int i = 0; i < 9000; ++i)
        p.push_back({double(i), rng.generateDouble() * 100 - 50 + (i == 4000 ? 1e6 : 0), i % 1000 == 999});
    Points live = livePoints(150'000, 9000, 10);
    // Nulls among live points move them to pages of their own, so pages of
    // every size follow one another.
    for (qsizetype i : {5, 65'540, 65'541, 100'000})
        live[std::size_t(i)].null = true;
    p.insert(p.end(), live.begin(), live.end());
    PointStore s;
    fill(s, p);

    for (int t = 0; t < 400; ++t) {
        qsizetype a = rng.bounded(int(p.size())), b = rng.bounded(int(p.size()) + 1);
        if (a > b)
            std::swap(a, b);
        // A quarter on the block edges a zoomed-out view reads from the index alone.
        if (t % 4 == 0) {
            a = s.NearestBlockStart(a, PointStore::Block2);
            b = std::max(a, s.NearestBlockStart(b, PointStore::Block2));
        }
        const YRange want = plainRange(p, a, b);
        const YRange got = s.Range(a, b);
        QCOMPARE(got.Empty(), want.Empty());
        if (!want.Empty()) {
            // block bounds are floats that enclose the values
            QVERIFY(got.lo <= want.lo && got.lo > want.lo - 1e-5 * std::max(1.0, std::abs(want.lo)));
            QVERIFY(got.hi >= want.hi && got.hi < want.hi + 1e-5 * std::max(1.0, std::abs(want.hi)));
        }
    }
    for (const PointPiece &piece : s.Pieces()) {
        // From the piece's start and from points inside it, as a view's
        // columns search from where the last one ended.
        const qsizetype len = piece.last - piece.first;
        for (qsizetype from : {piece.first, piece.first + len / 7, piece.first + len / 2, piece.last}) {
            for (double v : {piece.first - 1.5, double(piece.first), piece.first + 0.5, piece.last + 0.0,
                             piece.last + 7.0, double(piece.first + len / 3) + 0.25, double(from + 70'000)}) {
                qsizetype want = from;
                while (want <= piece.last && p[std::size_t(want)].x < v)
                    ++want;
                QCOMPARE(s.LowerBound(from, piece.last, v), want);
            }
        }
    }
}

void TestPointStore::rangeOfTheGrowingEndMatchesAPlainScan()
{
    // The newest points, read while they arrive: the last block is still
    // filling, a page ends part-way through a block (x jumps), and the last
    // point turns null mid-block. Extremes sit among the newest points, and
    // last before each jump.
    Points p;
    PointStore s;
    QRandomGenerator rng(21);
    std::vector<qsizetype> ends{0}; // where the pages before a jump end
    auto check = [&] {
        for (const qsizetype n : {s.Count(), ends.back()}) {
            for (qsizetype a : {qsizetype(0), s.NearestBlockStart(n - 1, PointStore::Block2),
                                s.NearestBlockStart(n - 1, PointStore::Block1), n - 1 - rng.bounded(200)}) {
                a = std::clamp<qsizetype>(a, 0, n);
                const YRange want = plainRange(p, a, n);
                const YRange got = s.Range(a, n);
                QCOMPARE(got.Empty(), want.Empty());
                if (!want.Empty()) {
                    QCOMPARE(got.lo, want.lo);
                    QCOMPARE(got.hi, want.hi);
                }
            }
        }
    };
    double x = 0;
    for (int i = 0; i < 12'000; ++i) {
        if (i == 5'000 || i == 9'100) {
            x += 1'000; // a new live page; the old one ends mid-block
            ends.push_back(s.Count());
        }
        const bool extreme = i % 997 == 3 || i == 4'999 || i == 9'098 || i == 9'099;
        const float y = extreme ? (i % 2 ? 1e4f : -1e4f) : float(rng.generateDouble() * 2 - 1);
        p.push_back({x, double(y), false});
        QVERIFY(s.Append(x, y));
        if (i == 700 || i == 10'500) {
            p.back().null = true;
            s.MarkLastNull();
        }
        x += 1;
        if (i % 7 == 0 || i % 64 == 63 || i % 64 == 0)
            check();
    }
}

void TestPointStore::clearFreesStorage()
{
    PointStore s;
    fill(s, livePoints(100'000, 0, 12));
    const qint64 held = s.BytesHeld();
    s.Clear();
    QCOMPARE(s.Count(), 0);
    // Allows a small fixed remainder, but not the pages of 100,000 points.
    QVERIFY(s.BytesHeld() < held / 1000);
    QVERIFY(s.Pieces().empty());
    // The store must be usable after Clear(), with indexes starting again at 0.
    s.Append(3, 4);
    QCOMPARE(s.Point(0), (PlotPoint{3, 4, false}));
}

QTEST_GUILESS_MAIN(TestPointStore)
#include "tst_pointstore.moc"
