/*
 * Checks the index that maps a plotted x to its packet's number and time. Each test appends
 * consecutive x values to a new index drawing on the shared arena, then looks stamps up again.
 * Gaps in the packet numbers split the index into runs, while the times are looked up across page
 * boundaries. An x without an entry must give an empty optional.
 */
#include "PageArena.h"
#include "PlottedPackets.h"

#include <QTest>

using Stamp = std::optional<PacketStamp>;
Q_DECLARE_METATYPE(Stamp)

class TestPlottedPackets : public QObject {
    Q_OBJECT
private slots:
    void lookUp_data();
    void lookUp();
    void acrossPages();
    void anotherXStartsAgain();

private:
    PageArena m_arena{PageArena::Config{}};
};

namespace {

// x 0..9 plotted; the plot switch off for packets 4..6 and 9..19.
void fill(PlottedPackets &p)
{
    const quint64 numbers[] = {0, 1, 2, 3, 7, 8, 20, 21, 22, 23};
    for (quint64 x = 0; x < 10; ++x)
        p.Append(x, numbers[x], 1000 + 10 * qint64(numbers[x]));
}

// Repeats the time formula of fill(), so the two must change together: at(7) carries 1000 + 10 * 7
// = 1070.
Stamp at(quint64 number) { return PacketStamp{number, 1000 + 10 * qint64(number), true}; }

} // namespace

void TestPlottedPackets::lookUp_data()
{
    QTest::addColumn<quint64>("x");
    QTest::addColumn<Stamp>("stamp");
    QTest::newRow("first") << quint64(0) << at(0);
    QTest::newRow("end of the first run") << quint64(3) << at(3);
    QTest::newRow("start of the second run") << quint64(4) << at(7);
    QTest::newRow("inside the second run") << quint64(5) << at(8);
    QTest::newRow("start of the last run") << quint64(6) << at(20);
    QTest::newRow("last") << quint64(9) << at(23);
    QTest::newRow("not plotted yet") << quint64(10) << Stamp{};
    QTest::newRow("far beyond") << (quint64(1) << 40) << Stamp{};
}

void TestPlottedPackets::lookUp()
{
    QFETCH(quint64, x);
    QFETCH(Stamp, stamp);
    PlottedPackets p(m_arena);
    fill(p);
    QCOMPARE(p.RunCount(), 3);
    QCOMPARE(p.At(x), stamp);
}

// Times sit in arena pages of PageTimes packets; the numbers in runs.
void TestPlottedPackets::acrossPages()
{
    PlottedPackets p(m_arena);
    const quint64 n = quint64(PlottedPackets::PageTimes) * 2 + 5;
    // The number jumps by 100 exactly where the second page starts, so run and page change
    // together there; the third page, with its five times, begins inside the second run.
    for (quint64 x = 0; x < n; ++x)
        p.Append(x, x + (x >= quint64(PlottedPackets::PageTimes) ? 100 : 0), qint64(x) * 3);
    QCOMPARE(p.RunCount(), 2);
    for (quint64 x : {quint64(0), quint64(PlottedPackets::PageTimes) - 1, quint64(PlottedPackets::PageTimes),
                      n - 1}) {
        const Stamp s = p.At(x);
        QVERIFY(s);
        QCOMPARE(s->number, x + (x >= quint64(PlottedPackets::PageTimes) ? 100 : 0));
        QCOMPARE(s->timeNs, qint64(x) * 3);
    }
    QVERIFY(!p.At(n));
}

// An x that does not follow the last one (a sample index set anew) starts
// the index there.
void TestPlottedPackets::anotherXStartsAgain()
{
    PlottedPackets p(m_arena);
    fill(p);
    // After x 9 only x 10 would continue the index, so 500 drops the ten entries before it.
    p.Append(500, 40, 5);
    QCOMPARE(p.FirstX(), quint64(500));
    QCOMPARE(p.Count(), quint64(1));
    QVERIFY(!p.At(3));
    QCOMPARE(p.At(500), (Stamp{PacketStamp{40, 5, true}}));
}

QTEST_GUILESS_MAIN(TestPlottedPackets)
#include "tst_plottedpackets.moc"
