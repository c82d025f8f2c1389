// A view's axes against tracking every point as it is appended. The view
// reads the points it has not tracked only when its axes are asked for; the
// reference here tracks each point at once, as the plot did before. Each case
// runs twice: read only at the end (the view catches up once, or when the
// channels make it), and read after every step.
#include "ChannelStoreText.h"
#include "PlotModel.h"
#include "PointList.h"

#include <QTest>
#include <memory>
#include <optional>
#include <vector>

namespace {

struct Step {
    enum Kind {
        Append,   // point (x, y) to channel k
        Packets,  // x from x to y (inclusive) to all eight channels, each at value v
        Run,      // x from x to y (inclusive) to channel k alone, at value v
        Shuffled, // v points, x counting up from x, each to a channel and at a value drawn at random
        Load,     // channel k refilled from a store file's text, as the channel boxes do
        Clear,    // channel k emptied
        Remove,   // channel k removed
        Pause,    // the toolbar's pause, or a drag, the wheel or the cursor
        Resume,
        Zoom,     // both axes by factor v
        Scroll,   // x by x, y by y
        YRange,   // the Y axis set to y .. y + v, as the editor does
        Second,   // a second view opens on the channels with the main view's axes
        ResumeSecond,
    } kind;
    int k = 0;
    double x = 0, y = 0, v = 0;
    QByteArray text;
};

struct Steps {
    std::vector<Step> steps;
};

Step make(Step::Kind kind, int k = 0, double x = 0, double y = 0, double v = 0, const char *text = "")
{
    Step s{kind, 0, 0, 0, 0, {}};
    s.k = k;
    s.x = x;
    s.y = y;
    s.v = v;
    s.text = text;
    return s;
}
Step append(int k, double x, double y) { return make(Step::Append, k, x, y); }
Step packets(double from, double to, double value = 0) { return make(Step::Packets, 0, from, to, value); }
Step run(int k, double from, double to, double value) { return make(Step::Run, k, from, to, value); }
Step shuffled(double x, int count) { return make(Step::Shuffled, 0, x, 0, count); }
Step load(int k, const char *text) { return make(Step::Load, k, 0, 0, 0, text); }
Step clear(int k) { return make(Step::Clear, k); }
Step remove(int k) { return make(Step::Remove, k); }
Step step(Step::Kind kind, double v = 0) { return make(kind, 0, 0, 0, v); }
Step scroll(double dx, double dy) { return make(Step::Scroll, 0, dx, dy); }
Step yRange(double min, double span) { return make(Step::YRange, 0, 0, min, span); }

// The axes as the plot tracked them point by point: X then Y for every point
// the moment it is appended; a gap point before the first live point after a
// store file moves X only.
struct PerPoint {
    PlotAxis x{QStringLiteral("X-Axis 1"), 0, 100, iptsScrollSmooth, ipafsAuto};
    PlotAxis y{QStringLiteral("Y-Axis 1"), -2.5, 5, iptsScaleMinMax, ipafsNone};
    void Track(double px, double py)
    {
        x.Track(px);
        y.Track(py);
    }
};

QString axisText(const PlotAxis &a)
{
    return QStringLiteral("%1 .. %2 (span %3)%4%5")
        .arg(a.Min(), 0, 'g', 17)
        .arg(a.Max(), 0, 'g', 17)
        .arg(a.Span(), 0, 'g', 17)
        .arg(a.TrackingEnabled() ? "" : ", paused", a.HasTracked() ? "" : ", nothing tracked");
}

// Same range, tracking state and first-point state; and on resume the same
// remembered range (checked by resuming copies).
bool sameAxis(const PlotAxis &view, const PlotAxis &ref)
{
    PlotAxis a = view, b = ref;
    a.Resume();
    b.Resume();
    return axisText(view) == axisText(ref) && axisText(a) == axisText(b);
}

class Harness {
public:
    explicit Harness(bool readEveryStep) : m_eager(readEveryStep) {}

    void Run(const Step &s)
    {
        switch (s.kind) {
        case Step::Append:
            add(s.k, s.x, s.y);
            break;
        case Step::Packets:
            for (double x = s.x; x <= s.y; ++x)
                for (int k = 0; k < 8; ++k)
                    add(k, x, s.v);
            break;
        case Step::Run:
            for (double x = s.x; x <= s.y; ++x)
                add(s.k, x, s.v);
            break;
        case Step::Shuffled: {
            quint32 seed = 12345;
            auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
            for (int i = 0; i < int(s.v); ++i) {
                const int k = int(next() % 8);
                add(k, s.x + i, double(int(next() % 801) - 400) / 100);
            }
            break;
        }
        case Step::Load: {
            // Read away from the plot, then appended point by point, as the
            // channel boxes' transfers do.
            PointList file;
            ReadChannelStoreText(s.text, file, '.');
            PlotChannel &c = m_channels->Channel(s.k);
            c.Clear();
            m_restored[s.k] = false;
            for (const PlotPoint &p : file.Points()) {
                c.Append(p.x, p.y);
                if (p.null)
                    c.MarkLastNull();
                ref([&](PerPoint &r) { r.Track(p.x, p.null ? 0 : p.y); });
            }
            c.MarkRestored();
            m_restored[s.k] = !file.Points().empty();
            break;
        }
        case Step::Clear:
            m_channels->Clear(s.k);
            m_restored[s.k] = false;
            break;
        case Step::Remove:
            m_channels->Remove(s.k);
            m_restored.erase(m_restored.begin() + s.k);
            break;
        case Step::Pause:
            m_main.PauseAll();
            m_ref.x.Pause();
            m_ref.y.Pause();
            break;
        case Step::Resume:
            m_main.ResumeAll();
            m_ref.x.Resume();
            m_ref.y.Resume();
            break;
        case Step::Zoom:
            m_main.XAxis().Zoom(s.v);
            m_main.YAxis().Zoom(s.v);
            m_ref.x.Zoom(s.v);
            m_ref.y.Zoom(s.v);
            break;
        case Step::Scroll:
            m_main.XAxis().Scroll(s.x);
            m_main.YAxis().Scroll(s.y);
            m_ref.x.Scroll(s.x);
            m_ref.y.Scroll(s.y);
            break;
        case Step::YRange:
            m_main.YAxis().SetMin(s.y);
            m_main.YAxis().SetSpan(s.v);
            m_ref.y.SetMin(s.y);
            m_ref.y.SetSpan(s.v);
            break;
        case Step::Second:
            m_second = std::make_unique<PlotModel>(m_main.SharedChannels(), m_main.SharedLooks());
            m_second->TakeAxes(m_main);
            m_secondRef = m_ref;
            break;
        case Step::ResumeSecond:
            m_second->ResumeAll();
            m_secondRef->x.Resume();
            m_secondRef->y.Resume();
            break;
        }
        if (m_eager)
            Compare();
    }

    void Compare() const
    {
        QVERIFY2(sameAxis(m_main.XAxis(), m_ref.x),
                 qPrintable("X: " + axisText(m_main.XAxis()) + ", tracked point by point " + axisText(m_ref.x)));
        QVERIFY2(sameAxis(m_main.YAxis(), m_ref.y),
                 qPrintable("Y: " + axisText(m_main.YAxis()) + ", tracked point by point " + axisText(m_ref.y)));
        if (m_second) {
            QVERIFY(sameAxis(m_second->XAxis(), m_secondRef->x));
            QVERIFY(sameAxis(m_second->YAxis(), m_secondRef->y));
        }
    }

    const PlotModel &Main() const { return m_main; }
    const PlotModel *Second() const { return m_second.get(); }
    const PlotChannels &Channels() const { return *m_channels; }

private:
    template <class F>
    void ref(F f)
    {
        f(m_ref);
        if (m_secondRef)
            f(*m_secondRef);
    }

    void add(int k, double x, double y)
    {
        if (k >= m_channels->Count())
            return; // a removed position takes nothing
        if (m_restored[k])
            ref([&](PerPoint &r) { r.x.Track(x); });
        m_restored[k] = false;
        m_channels->Append(k, x, y);
        ref([&](PerPoint &r) { r.Track(x, y); });
    }

    bool m_eager;
    std::shared_ptr<PlotChannels> m_channels = PlotChannels::Designed();
    PlotModel m_main{m_channels};
    std::unique_ptr<PlotModel> m_second;
    PerPoint m_ref;
    std::optional<PerPoint> m_secondRef;
    std::vector<bool> m_restored = std::vector<bool>(8, false);
};

using Range = QList<double>; // min, span

} // namespace

Q_DECLARE_METATYPE(Steps)

class TestViewTracking : public QObject {
    Q_OBJECT
private slots:
    void asTrackedPointByPoint_data();
    void asTrackedPointByPoint();
    void gapBetweenRestoredAndLivePoints();
    void burstsAskForOneRepaint();
};

void TestViewTracking::asTrackedPointByPoint_data()
{
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<Range>("x");
    QTest::addColumn<Range>("y");
    QTest::addColumn<Range>("secondX"); // empty: no second view

    const Range startY{-2.5, 5};
    auto row = [](const char *name, std::vector<Step> steps, Range x, Range y, Range secondX = {}) {
        QTest::newRow(name) << Steps{std::move(steps)} << x << y << secondX;
    };

    // The first point ever: outside the range it moves Min onto itself.
    row("first point ahead of the range", {append(0, 500, 0), append(0, 601, 0)}, {501, 100}, startY);
    row("first point behind the range", {append(0, -50, 0), append(0, 20, 0)}, {-50, 100}, startY);
    row("first point exactly at the end", {append(0, 100, 0)}, {0, 100}, startY);
    row("equality does not scroll", {packets(0, 100)}, {0, 100}, startY);
    row("one past the end scrolls by one", {packets(0, 101)}, {1, 100}, startY);
    row("a jump larger than the span", {packets(0, 10), append(3, 1000, 0)}, {900, 100}, startY);
    row("a jump back behind the range", {packets(0, 300), append(3, 20, 0)}, {20, 100}, startY);
    row("clearing never resets the first-point rule",
        {append(0, 10, 0), clear(0), append(0, 500, 0)}, {400, 100}, startY);

    // Store files.
    row("a store load behind the live range moves X back", {packets(200, 300), load(1, "5\t1\r\n6\t2\r\n")},
        {5, 100}, startY);
    row("the next live packet moves it forward again",
        {packets(200, 300), load(1, "5\t1\r\n6\t2\r\n"), packets(301, 301)}, {201, 100}, startY);
    row("a null point from a store file tracks Y at 0",
        {yRange(10, 5), load(2, "3\t11\r\n4\tNull\r\n")}, {0, 100}, {0, 5});
    row("the gap before live points tracks X only",
        {yRange(10, 5), packets(0, 5, 11), load(2, "0\t11\r\n1\t12\r\n"), packets(150, 150, 11)},
        {50, 100}, {10, 5});
    row("no gap after an empty store file",
        {yRange(10, 5), packets(0, 5, 11), load(2, ""), packets(150, 150, 11)}, {50, 100}, {10, 5});

    // Y: scale min-max.
    row("a Y value grows the range", {append(0, 0, 3.0), append(0, 1, -3.0), append(0, 2, 2.6)}, {0, 100},
        {-3, 5.6});
    row("the largest sample raises only the top", {append(0, 0, 2.51658201217651)}, {0, 100},
        {-2.5, 2.51658201217651 + 2.5});
    row("channels taking points in changing order",
        {append(0, 0, 3.0), append(1, 0, -3.0), append(1, 1, 3.5), append(0, 1, -3.2), append(2, 2, 0),
         append(0, 2, 0), append(2, 3, 0), append(0, 3, 4.0)},
        {0, 100}, {-3.2, 7.2});
    row("Y never narrows", {append(0, 0, 3.0), packets(1, 99, 0.1)}, {0, 100}, {-2.5, 5.5});

    // Pause, navigation and resume.
    row("points while paused leave the axes", {packets(0, 150), step(Step::Pause), packets(151, 400, 9)},
        {50, 100}, startY);
    row("resume restores the range paused at",
        {packets(0, 150), step(Step::Pause), packets(151, 400, 9), step(Step::Zoom, 4), step(Step::Resume)},
        {50, 100}, startY);
    row("after resume the next point tracks from there",
        {packets(0, 150), step(Step::Pause), packets(151, 400, 9), step(Step::Resume), packets(401, 401)},
        {301, 100}, startY);
    row("zoom while tracking", {packets(0, 150), step(Step::Zoom, 0.5), packets(151, 160)}, {110, 50},
        {-1.25, 2.5});
    row("scroll while paused", {packets(0, 150), step(Step::Pause), scroll(30, 1), packets(151, 160)},
        {80, 100}, {-1.5, 5});
    row("the cursor's second pause keeps the first range",
        {packets(0, 150), step(Step::Pause), packets(151, 200), step(Step::Zoom, 0.5), step(Step::Pause),
         packets(201, 250), step(Step::Resume)},
        {50, 100}, startY);
    row("a second view copies the axes and the pause",
        {packets(0, 150), step(Step::Pause), step(Step::Second), packets(151, 300), step(Step::ResumeSecond),
         packets(301, 301)},
        {50, 100}, startY, {201, 100});

    // Points the view has not read when the channels must drop them.
    row("a channel cleared before the view read it", {append(3, 0, 4.0), clear(3)}, {0, 100}, {-2.5, 6.5});
    row("a channel removed before the view read it", {append(7, 0, -4.0), remove(7), packets(1, 1)}, {0, 100},
        {-4, 5});
    row("one channel after a round longer than any kept", {append(0, 0, 3.0), run(1, 1, 400, -3.0)},
        {300, 100}, {-3, 5.5});
    row("channels in random order, the order kept in many stretches", {shuffled(0, 200'000)}, {199'899, 100},
        {-4, 8});
    row("a view far behind", {packets(0, 20'000, 1), append(0, 20'001, 3.0)}, {19'901, 100}, {-2.5, 5.5});
}

void TestViewTracking::asTrackedPointByPoint()
{
    QFETCH(Steps, steps);
    QFETCH(Range, x);
    QFETCH(Range, y);
    QFETCH(Range, secondX);
    for (const bool eager : {false, true}) {
        Harness h(eager);
        for (const Step &s : steps.steps) {
            h.Run(s);
            if (QTest::currentTestFailed())
                QFAIL(eager ? "read after every step" : "read at the end");
        }
        h.Compare();
        if (QTest::currentTestFailed())
            QFAIL(eager ? "read after every step" : "read at the end");
        QCOMPARE(h.Main().XAxis().Min(), x[0]);
        QCOMPARE(h.Main().XAxis().Span(), x[1]);
        QCOMPARE(h.Main().YAxis().Min(), y[0]);
        QCOMPARE(h.Main().YAxis().Span(), y[1]);
        QCOMPARE(bool(h.Second()), !secondX.isEmpty());
        if (h.Second()) {
            QCOMPARE(h.Second()->XAxis().Min(), secondX[0]);
            QCOMPARE(h.Second()->XAxis().Span(), secondX[1]);
        }
    }
}

// Live points after restored ones follow one null point at the first live
// x: the trace is split there instead of drawn across the time the channel
// was hidden. A store file written afterwards holds it as "Null".
void TestViewTracking::gapBetweenRestoredAndLivePoints()
{
    Harness h(false);
    for (const Step &s : {packets(0, 1), clear(2), load(2, "0\t1\r\n1\t2\r\n"), packets(9, 10),
                          load(4, ""), packets(11, 11)})
        h.Run(s);
    const PlotChannel &c = h.Channels().Channel(2);
    QList<PlotPoint> points;
    for (qsizetype i = 0; i < c.Count(); ++i)
        points << c.Point(i);
    QCOMPARE(points, (QList<PlotPoint>{{0, 1}, {1, 2}, {9, 0, true}, {9, 0}, {10, 0}, {11, 0}}));
    QCOMPARE(ChannelStoreText(c, '.'), QByteArray("0\t1\r\n1\t2\r\n9\tNull\r\n9\t0\r\n10\t0\r\n11\t0\r\n"));
    // Only one piece is drawn from the live points on, and one before the gap.
    QCOMPARE(c.Points().Pieces().size(), std::size_t(2));
    // No gap after an empty file.
    QCOMPARE(h.Channels().Channel(4).Count(), 1);
    QVERIFY(!h.Channels().Channel(4).Point(0).null);
}

// Appending never calls into a view point by point: the channels tell each
// view once until it paints, whatever the burst, and the view asks for one
// repaint.
void TestViewTracking::burstsAskForOneRepaint()
{
    auto channels = PlotChannels::Designed();
    PlotModel a(channels), b(channels);
    int asked[2] = {0, 0};
    a.SetRepaintRequest([&] { ++asked[0]; });
    b.SetRepaintRequest([&] { ++asked[1]; });
    for (int x = 0; x < 1000; ++x)
        for (int k = 0; k < 8; ++k)
            channels->Append(k, x, 0.5);
    QCOMPARE(asked[0], 1);
    QCOMPARE(asked[1], 1);
    a.Painted();
    for (int x = 1000; x < 1100; ++x)
        channels->Append(0, x, 0.5);
    QCOMPARE(asked[0], 2);
    QCOMPARE(asked[1], 1); // not painted yet: its repaint is still due
    QCOMPARE(a.XAxis().Min(), 999.0);
    QCOMPARE(b.XAxis().Min(), 999.0);
}

QTEST_GUILESS_MAIN(TestViewTracking)
#include "tst_viewtracking.moc"
