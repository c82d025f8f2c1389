#include "RepaintThrottle.h"

#include <QTest>

// The frame rule: the first change is shown at once, a change within a frame
// of the last shown one waits for the frame's end, and one at or after it is
// shown at once again.
class TestRepaintThrottle : public QObject {
    Q_OBJECT
private slots:
    void frames_data();
    void frames();
};

using Times = QList<qint64>;
using Shown = QList<bool>;

void TestRepaintThrottle::frames_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<Times>("changesMs");
    QTest::addColumn<Shown>("shown");
    QTest::addColumn<qint64>("dueMs"); // DueAt() after the last change
    QTest::addColumn<bool>("pending");

    QTest::newRow("first change at time 0") << 60 << Times{0} << Shown{true} << qint64(16) << false;
    QTest::newRow("within a frame waits") << 60 << Times{100, 105, 116} << Shown{true, false, false} << qint64(116)
                                          << true;
    QTest::newRow("a frame later shows") << 60 << Times{100, 105, 117} << Shown{true, false, true} << qint64(133)
                                         << false;
    QTest::newRow("slow changes all show") << 60 << Times{0, 20, 40} << Shown{true, true, true} << qint64(56) << false;
    QTest::newRow("ten frames a second") << 10 << Times{0, 99, 100} << Shown{true, false, true} << qint64(200) << false;
}

void TestRepaintThrottle::frames()
{
    QFETCH(int, rate);
    QFETCH(Times, changesMs);
    QFETCH(Shown, shown);
    QFETCH(qint64, dueMs);
    QFETCH(bool, pending);

    RepaintThrottle t(rate);
    QCOMPARE(t.FrameRate(), rate);
    for (qsizetype i = 0; i < changesMs.size(); ++i)
        QCOMPARE(t.Change(changesMs[i] * 1'000'000), shown[i]);
    QCOMPARE(t.DueAt() / 1'000'000, dueMs);
    QCOMPARE(t.Pending(), pending);
}

QTEST_GUILESS_MAIN(TestRepaintThrottle)
#include "tst_repaintthrottle.moc"
