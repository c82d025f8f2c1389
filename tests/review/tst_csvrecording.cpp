#include "CsvRecording.h"
#include "RecordingLoader.h"
#include "PlotModel.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <charconv>
#include <cmath>

// One trace's points as text: "x:y" per point, "x:-" for a gap.
static QString pointsOf(const PlotChannel &c)
{
    QStringList out;
    for (qsizetype i = 0; i < c.Count(); ++i) {
        const PlotPoint p = c.Point(i);
        out << (p.null ? QStringLiteral("%1:-").arg(p.x) : QStringLiteral("%1:%2").arg(p.x).arg(p.y, 0, 'g', 17));
    }
    return out.join(' ');
}

static QString shortest(float f)
{
    char buf[32];
    return QString::fromLatin1(buf, std::to_chars(buf, buf + sizeof buf, f).ptr - buf);
}

class TestCsvRecording : public QObject {
    Q_OBJECT
private slots:
    void reads_data();
    void reads();
    void refuses_data();
    void refuses();
    void shortestFloatTextKeepsTheFloat();
    void largeFileReadInStretches();
    void cancelledReadGivesNothing();
    void loaderHandsOverOnItsThread();
};

void TestCsvRecording::reads_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("xTitle");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QStringList>("points"); // per trace
    QTest::addColumn<qint64>("rows");

    QTest::newRow("ours: x from packet, time left out")
        << QByteArray("time_s,packet,Channel 1,Channel 2\n0.000000,0,0.5,-1\n0.000100,1,0.25,2\n")
        << "packet" << QStringList{"Channel 1", "Channel 2"} << QStringList{"0:0.5 1:0.25", "0:-1 1:2"}
        << qint64(2);
    QTest::newRow("quoted titles with comma and quote")
        << QByteArray("time_s,packet,\"a,b\",\"say \"\"hi\"\"\"\n0,7,1,2\n") << "packet"
        << QStringList{"a,b", "say \"hi\""} << QStringList{"7:1", "7:2"} << qint64(1);
    QTest::newRow("foreign: x from the first column")
        << QByteArray("t,u,v\n1.5,2,3\n2.5,4,5\n") << "t" << QStringList{"u", "v"}
        << QStringList{"1.5:2 2.5:4", "1.5:3 2.5:5"} << qint64(2);
    QTest::newRow("semicolons with decimal comma, CRLF, BOM")
        << QByteArray("\xEF\xBB\xBFx;y\r\n0,5;-1,25\r\n1;2\r\n") << "x" << QStringList{"y"}
        << QStringList{"0.5:-1.25 1:2"} << qint64(2);
    QTest::newRow("tabs, spaces and plus signs")
        << QByteArray("x\ty\tz\n1\t +2 \t3e2\n") << "x" << QStringList{"y", "z"} << QStringList{"1:2", "1:300"}
        << qint64(1);
    QTest::newRow("empty field is a gap in its trace only")
        << QByteArray("x,y,z\n0,1,1\n1,,2\n2,3,\n3,4,4\n") << "x" << QStringList{"y", "z"}
        << QStringList{"0:1 1:- 2:3 3:4", "0:1 1:2 2:- 3:4"} << qint64(4);
    QTest::newRow("blank lines skipped, no final line end")
        << QByteArray("\nx,y\n\n0,1\n\n1,2") << "x" << QStringList{"y"} << QStringList{"0:1 1:2"} << qint64(2);
    QTest::newRow("header only") << QByteArray("time_s,packet,Channel 1\n") << "packet"
                                 << QStringList{"Channel 1"} << QStringList{""} << qint64(0);
    QTest::newRow("untitled column gets a name") << QByteArray("x,,y\n0,1,2\n") << "x"
                                                 << QStringList{"Column 2", "y"} << QStringList{"0:1", "0:2"}
                                                 << qint64(1);
}

void TestCsvRecording::reads()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, xTitle);
    QFETCH(QStringList, titles);
    QFETCH(QStringList, points);
    QFETCH(qint64, rows);
    std::optional<CsvRecording> r = CsvRecordingReader::Read(text);
    QVERIFY(r);
    QCOMPARE(r->xTitle, xTitle);
    QCOMPARE(r->rows, rows);
    QCOMPARE(r->channels->Count(), titles.size());
    const PlotModel view(r->channels); // the data has no colours; a view draws them
    for (int k = 0; k < titles.size(); ++k) {
        QCOMPARE(r->channels->Channel(k).Title(), titles[k]);
        QCOMPARE(view.Look(k).color, ChannelLooks::DesignedColor(k));
        QCOMPARE(pointsOf(r->channels->Channel(k)), points[k]);
    }
}

void TestCsvRecording::refuses_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << QByteArray("\n\n") << "The file is empty: a recording starts with a header line";
    QTest::newRow("short line") << QByteArray("x,y,z\n0,1,2\n1,2\n")
                                << "Line 3 has 2 fields where the header has 3: \"1,2\"";
    QTest::newRow("long line") << QByteArray("x,y\n0,1,2\n") << "Line 2 has more fields than the header's 2: \"0,1,2\"";
    QTest::newRow("not a number") << QByteArray("x,y\n0,1\n\n1,abc\n") << "Line 4 field 2 is not a number: \"1,abc\"";
    QTest::newRow("empty x") << QByteArray("x,y\n,1\n") << "Line 2 field 1 is not a number: \",1\"";
    QTest::newRow("decimal comma needs semicolons") << QByteArray("x\ty\n0\t1,5\n")
                                                    << "Line 2 field 2 is not a number: \"0\t1,5\"";
    QTest::newRow("number with trailing text") << QByteArray("x,y\n0,1.5V\n")
                                               << "Line 2 field 2 is not a number: \"0,1.5V\"";
}

void TestCsvRecording::refuses()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, message);
    try {
        CsvRecordingReader::Read(text);
        QFAIL("read without error");
    } catch (const ECsvError &e) {
        QCOMPARE(e.Message(), message);
    }
}

void TestCsvRecording::shortestFloatTextKeepsTheFloat()
{
    // Our recordings write each value as the shortest text of its float; read
    // back it must be that float bit for bit, held in the compact storage.
    QByteArray text = "time_s,packet,a,b\n";
    QList<float> floats;
    for (int i = 0; i < PointStore::LivePageSize; ++i) { // one whole page
        const float f = float(std::sin(i * 0.37) * 2.5165820121765137);
        floats << f;
        text += QStringLiteral("0,%1,%2,%3\n").arg(i).arg(shortest(f)).arg(1 + i * 1e-6 + 1.25e-11, 0, 'g', 17).toLatin1();
    }
    std::optional<CsvRecording> r = CsvRecordingReader::Read(text);
    QVERIFY(r);
    const PlotChannel &a = r->channels->Channel(0), &b = r->channels->Channel(1);
    for (int i = 0; i < floats.size(); ++i) {
        QVERIFY(a.Point(i).y == double(floats[i])); // bit for bit, not fuzzily
        // Not a float's shortest text: the nearest double.
        QVERIFY(b.Point(i).y == 1 + i * 1e-6 + 1.25e-11);
    }
    QVERIFY2(a.Points().BytesHeld() < 5 * a.Count(), qPrintable(QString::number(a.Points().BytesHeld())));
    QVERIFY(b.Points().BytesHeld() >= 16 * b.Count());
}

void TestCsvRecording::largeFileReadInStretches()
{
    // Large enough to be read by several threads: the rows come out in file
    // order whichever stretch read them, with their gaps, their values that
    // are no float, and x that jumps or is no whole number; and a bad line far
    // down is named by its line in the whole file.
    auto xOf = [](int i) { return i % 500'000 == 7 ? i + 0.5 : double(i + i / 300'000 * 1000); };
    auto yOf = [](int i) { return i % 777 == 0 ? 0.1 : double(i % 1000); };
    auto gapAt = [](int i) { return i % 1000 == 3; };
    QByteArray text = "time_s,packet,a,b\n";
    const int rows = 2'000'000;
    text.reserve(rows * 28);
    auto number = [](double v) {
        return v == std::floor(v) ? QByteArray::number(qint64(v)) : QByteArray::number(v, 'g', 17);
    };
    for (int i = 0; i < rows; ++i) {
        text += "0.000000," + number(xOf(i)) + ',' + QByteArray::number(i % 1000) + ',';
        if (!gapAt(i))
            text += number(yOf(i)); // 0.1 as 0.10000000000000001: no float's shortest text
        text += '\n';
    }
    QVERIFY(text.size() > 40 << 20);
    std::optional<CsvRecording> r = CsvRecordingReader::Read(text);
    QVERIFY(r);
    QCOMPARE(r->rows, qint64(rows));
    const PlotChannel &a = r->channels->Channel(0), &b = r->channels->Channel(1);
    QCOMPARE(a.Count(), qsizetype(rows));
    QCOMPARE(b.Count(), qsizetype(rows));
    int wrong = 0;
    for (int i = 0; i < rows; ++i) {
        const PlotPoint pa = a.Point(i), pb = b.Point(i);
        wrong += !(pa == PlotPoint{xOf(i), double(i % 1000), false});
        wrong += !(pb.x == xOf(i) && pb.null == gapAt(i) && (pb.null || pb.y == yOf(i)));
    }
    QCOMPARE(wrong, 0);
    QCOMPARE(r->xMax, xOf(rows - 1));
    QCOMPARE(r->y.hi, 999.0);

    // A bad line near the end, then one near the start as well: the first is named.
    const qsizetype late = text.lastIndexOf("\n0.000000,2005666,") + 1;
    text.insert(text.indexOf(',', late + 9) + 1, "x");
    const qsizetype early = text.indexOf("\n0.000000,100,") + 1;
    for (const auto &[at, message] : {std::pair{late, "Line 1999668 field 3 is not a number: \"0.000000,2005666,x666,666\""},
                                      std::pair{early, "Line 102 field 3 is not a number: \"0.000000,100,x100,100\""}}) {
        if (at == early)
            text.insert(text.indexOf(',', at + 9) + 1, "x");
        try {
            CsvRecordingReader::Read(text);
            QFAIL("read without error");
        } catch (const ECsvError &e) {
            QCOMPARE(e.Message(), QString(message));
        }
    }
}

void TestCsvRecording::cancelledReadGivesNothing()
{
    QByteArray text = "x,y\n";
    for (int i = 0; i < 1'000'000; ++i)
        text += QByteArray::number(i) + ",1\n";
    int calls = 0;
    QVERIFY(!CsvRecordingReader::Read(text, [&](qint64) { return ++calls < 2; }));
    QCOMPARE(calls, 2);
    qint64 last = 0;
    bool rising = true;
    QVERIFY(CsvRecordingReader::Read(text, [&](qint64 done) {
        rising &= done >= last;
        last = done;
        return true;
    }));
    QVERIFY(rising);
    QCOMPARE(last, text.size());
}

void TestCsvRecording::loaderHandsOverOnItsThread()
{
    QTemporaryDir dir;
    const QString good = dir.filePath("good.csv"), bad = dir.filePath("bad.csv");
    QFile f(good);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("time_s,packet,Channel 1\n0,0,1\n0.1,1,2\n");
    f.close();
    QFile g(bad);
    QVERIFY(g.open(QIODevice::WriteOnly));
    g.write("x,y\n0,1\n1\n");
    g.close();

    {
        RecordingLoader loader;
        QSignalSpy loaded(&loader, &RecordingLoader::Loaded);
        loader.Start(good);
        QVERIFY(loaded.wait(5000));
        QCOMPARE(loaded.first().first().toString(), good);
        std::unique_ptr<CsvRecording> r = loader.TakeRecording();
        QVERIFY(r);
        QCOMPARE(r->rows, qint64(2));
        QCOMPARE(pointsOf(r->channels->Channel(0)), QString("0:1 1:2"));
    }
    for (const QString &name : {bad, dir.filePath("missing.csv")}) {
        RecordingLoader loader;
        QSignalSpy failed(&loader, &RecordingLoader::Failed);
        loader.Start(name);
        QVERIFY(failed.wait(5000));
        const QString message = failed.first().first().toString();
        QVERIFY2(message.contains(name), qPrintable(message));
        QVERIFY2(name == bad ? message.endsWith("Line 3 has 1 field where the header has 2: \"1\"")
                             : message.startsWith("Cannot open file"),
                 qPrintable(message));
        QVERIFY(!loader.TakeRecording());
    }

    // Cancelled while it reads: nothing is handed over.
    const QString large = dir.filePath("large.csv");
    QFile l(large);
    QVERIFY(l.open(QIODevice::WriteOnly));
    QByteArray rows;
    for (int i = 0; i < 100'000; ++i)
        rows += QByteArray::number(i) + ",0.25,-1.5\n";
    l.write("x,y,z\n");
    for (int i = 0; i < 20; ++i)
        l.write(rows);
    l.close();
    RecordingLoader loader;
    QSignalSpy cancelled(&loader, &RecordingLoader::Cancelled), loaded(&loader, &RecordingLoader::Loaded);
    loader.Start(large);
    loader.Cancel();
    QVERIFY(cancelled.wait(5000));
    QTest::qWait(20);
    QCOMPARE(loaded.size(), 0);
    QVERIFY(!loader.TakeRecording());
}

QTEST_GUILESS_MAIN(TestCsvRecording)
#include "tst_csvrecording.moc"
