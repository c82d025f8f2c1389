/*
 * Tests the reading of CSV recordings at three levels: text given straight to the reader, a file
 * read by one call that returns a recording or a failure, and a loader that reports by signals.
 * Text tests compare titles, points, gaps, row counts and exact error messages, and large
 * generated texts check that rows stay in file order. File tests put odd or changing files under
 * the reader and act from its progress callback, so a change lands between two of its steps.
 * Loader tests need a running event loop to receive the outcome, and take the recording only after
 * the signal.
 */
#include "../HostileTarget.h"
#include "../PostedEvents.h"
#include "CsvDialect.h"
#include "CsvRecording.h"
#include "PageArena.h"
#include "RecordingFile.h"
#include "RecordingLoader.h"
#include "PlotModel.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// One trace's points as text: "x:y" per point, "x:-" for a gap.
static QString pointsOf(const PlotChannel &c)
{
    QStringList out;
    for (qsizetype i = 0; i < c.Count(); ++i) {
        const PlotPoint p = c.Point(i);
        // y is written with 17 significant digits, enough to tell any two different doubles apart,
        // so a value rounded on the way shows up as a different text. x takes the default format,
        // which is enough for the small whole and half numbers compared here.
        out << (p.null ? QStringLiteral("%1:-").arg(p.x) : QStringLiteral("%1:%2").arg(p.x).arg(p.y, 0, 'g', 17));
    }
    return out.join(' ');
}

// The float overload of to_chars writes the fewest digits that read back to the same float;
// widening f to double first would give a longer text.
static QString shortest(float f)
{
    // to_chars adds no terminating NUL, so the length comes from the end pointer it returns.
    char buf[32];
    return QString::fromLatin1(buf, std::to_chars(buf, buf + sizeof buf, f).ptr - buf);
}

// Qt Test runs a slot ending in _data first, then the slot of the same name once per row it added.
// QFETCH finds a column by name and type, so both must match the addColumn calls.
class TestCsvRecording : public QObject {
    Q_OBJECT
private slots:
    void reads_data();
    void reads();
    void refuses_data();
    void refuses();
    void shortestFloatTextKeepsTheFloat();
    void timeColumnIsThePacketsTimeline();
    void largeFileReadInStretches();
    void cancelledReadGivesNothing();
    void loaderHandsOverOnItsThread();
    void hostileFiles_data();
    void hostileFiles();
    void fileChangingWhileRead_data();
    void fileChangingWhileRead();
    void truncatedUnderTheLoader();
    void costCheckedBeforeReading();
};

void TestCsvRecording::reads_data()
{
    // One row holds a whole file as text and what must come out of it. titles and points run in
    // parallel, one entry per trace, without the x column.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("xTitle");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QStringList>("points"); // per trace
    QTest::addColumn<qint64>("rows");

    // The header starting with time_s,packet makes the second column x: the row 0.000100,1,0.25,2
    // gives the points 1:0.25 and 1:2.
    QTest::newRow("ours: x from packet, time left out")
        << QByteArray("time_s,packet,Channel 1,Channel 2\n0.000000,0,0.5,-1\n0.000100,1,0.25,2\n")
        << "packet" << QStringList{"Channel 1", "Channel 2"} << QStringList{"0:0.5 1:0.25", "0:-1 1:2"}
        << qint64(2);
    // A doubled quote inside a quoted title stands for one quote, and a comma inside quotes does
    // not split the field.
    QTest::newRow("quoted titles with comma and quote")
        << QByteArray("time_s,packet,\"a,b\",\"say \"\"hi\"\"\"\n0,7,1,2\n") << "packet"
        << QStringList{"a,b", "say \"hi\""} << QStringList{"7:1", "7:2"} << qint64(1);
    // Short decimal texts come back as the nearest float widened to double: 1e-45 becomes
    // 1.4012984643248171e-45. The second line has a space, a plus sign and an empty field, and
    // must still give 1, 1 and a gap.
    QTest::newRow("ours with eight channels: the dialect's lines, and a hand-edited one")
        << QByteArray("time_s,packet,c1,c2,c3,c4,c5,c6,c7,\"c,8\"\n"
                      "0.000000,5,-0,1e-45,-2.5165825,2.5165822,0.5,1,2,3\n"
                      "0.000010,6, 1,,1,1,1,1,1,+1\n")
        << "packet" << QStringList{"c1", "c2", "c3", "c4", "c5", "c6", "c7", "c,8"}
        << QStringList{"5:0 6:1", "5:1.4012984643248171e-45 6:-", "5:-2.5165824890136719 6:1", "5:2.5165822505950928 6:1",
                       "5:0.5 6:1", "5:1 6:1", "5:2 6:1", "5:3 6:1"}
        << qint64(2);
    // Without the time_s,packet start there is no column to leave out, so the first column is x
    // and all the others are traces.
    QTest::newRow("foreign: x from the first column")
        << QByteArray("t,u,v\n1.5,2,3\n2.5,4,5\n") << "t" << QStringList{"u", "v"}
        << QStringList{"1.5:2 2.5:4", "1.5:3 2.5:5"} << qint64(2);
    // The three BOM bytes must not end up in the first title, which is why xTitle is compared with
    // a bare x. With semicolons between fields, 0,5 is one number, 0.5.
    QTest::newRow("semicolons with decimal comma, CRLF, BOM")
        << QByteArray("\xEF\xBB\xBFx;y\r\n0,5;-1,25\r\n1;2\r\n") << "x" << QStringList{"y"}
        << QStringList{"0.5:-1.25 1:2"} << qint64(2);
    QTest::newRow("tabs, spaces and plus signs")
        << QByteArray("x\ty\tz\n1\t +2 \t3e2\n") << "x" << QStringList{"y", "z"} << QStringList{"1:2", "1:300"}
        << qint64(1);
    // The row 1,,2 leaves a gap in y at x = 1 while z still gets its 2, so both traces keep four
    // points.
    QTest::newRow("empty field is a gap in its trace only")
        << QByteArray("x,y,z\n0,1,1\n1,,2\n2,3,\n3,4,4\n") << "x" << QStringList{"y", "z"}
        << QStringList{"0:1 1:- 2:3 3:4", "0:1 1:2 2:- 3:4"} << qint64(4);
    QTest::newRow("blank lines skipped, no final line end")
        << QByteArray("\nx,y\n\n0,1\n\n1,2") << "x" << QStringList{"y"} << QStringList{"0:1 1:2"} << qint64(2);
    // A header without rows is a valid recording: the trace exists with its title and has no
    // points, which pointsOf turns into an empty text.
    QTest::newRow("header only") << QByteArray("time_s,packet,Channel 1\n") << "packet"
                                 << QStringList{"Channel 1"} << QStringList{""} << qint64(0);
    {
        // The most columns a recording may have.
        QByteArray text = "x", row = "0";
        QStringList titles, points;
        // Column c has the title c followed by its number and the value c, so traces that change
        // places are noticed. The row below must still be accepted at exactly MostColumns;
        // refuses_data() has the first count beyond it.
        for (int c = 1; c <= CsvRecordingReader::MostColumns; ++c) {
            text += ",c" + QByteArray::number(c);
            row += "," + QByteArray::number(c);
            titles << QStringLiteral("c%1").arg(c);
            points << QStringLiteral("0:%1").arg(c);
        }
        QTest::newRow("64 data columns") << text + "\n" + row + "\n" << "x" << titles << points << qint64(1);
    }
    // The made-up name counts the columns of the file from 1 with x included, so the first trace
    // is Column 2 here.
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
    // No progress callback is passed, so nothing can cancel the read and an empty result is a
    // failure. An ECsvError would leave this slot uncaught and fail the test too.
    std::optional<CsvRecording> r = CsvRecordingReader::Read(text);
    QVERIFY(r);
    QCOMPARE(r->xTitle, xTitle);
    QCOMPARE(r->rows, rows);
    // The counts must agree before the loop below, which uses one index for the channels and for
    // the expected lists.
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
    // Line ends alone count as an empty file, since blank lines are skipped even while looking for
    // the header.
    QTest::newRow("empty") << QByteArray("\n\n") << "The file is empty: a recording starts with a header line";
    QTest::newRow("short line") << QByteArray("x,y,z\n0,1,2\n1,2\n")
                                << "Line 3 has 2 fields where the header has 3: \"1,2\"";
    QTest::newRow("long line") << QByteArray("x,y\n0,1,2\n") << "Line 2 has more fields than the header's 2: \"0,1,2\"";
    QTest::newRow("not a number") << QByteArray("x,y\n0,1\n\n1,abc\n") << "Line 4 field 2 is not a number: \"1,abc\"";
    // An empty field is a gap in a trace but an error in x, since a point cannot be placed without
    // it.
    QTest::newRow("empty x") << QByteArray("x,y\n,1\n") << "Line 2 field 1 is not a number: \",1\"";
    // The comma is a decimal sign only where semicolons separate the fields; between tabs 1,5 is
    // no number.
    QTest::newRow("decimal comma needs semicolons") << QByteArray("x\ty\n0\t1,5\n")
                                                    << "Line 2 field 2 is not a number: \"0\t1,5\"";
    QTest::newRow("number with trailing text") << QByteArray("x,y\n0,1.5V\n")
                                               << "Line 2 field 2 is not a number: \"0,1.5V\"";
    // What is no text is shown as bytes: valid UTF-8 as it is, others as \xNN.
    QTest::newRow("not UTF-8 quoted as bytes") << QByteArray("x,y\n0,\xC3\xA9\xFF\x01\n")
                                               << "Line 2 field 2 is not a number: \"0,\u00E9\\xFF\\x01\"";
    // The length 13 is given because a QByteArray made from the bare literal would end at the NUL
    // and the case would test nothing.
    QTest::newRow("NUL byte names its line") << QByteArray("x,y\n0,1\n1,2\x00\n", 13)
                                             << "Line 3 holds a NUL byte: it is not a text file";
    QTest::newRow("NUL in the header") << QByteArray("x,\x00y\n0,1\n", 9)
                                       << "Line 1 holds a NUL byte: it is not a text file";
    // inf can be read as a number, so it gets the message for an x that is not finite instead of
    // the one for text that is no number.
    QTest::newRow("infinite x") << QByteArray("x,y\n0,1\ninf,2\n")
                                << "Line 3 field 1 (x) is not a finite number: \"inf,2\"";
    // The field number counts all columns of the line, so packet is field 2 although it supplies
    // x.
    QTest::newRow("x not a number") << QByteArray("time_s,packet,a\n0,nan,1\n")
                                    << "Line 2 field 2 (x) is not a finite number: \"0,nan,1\"";
    QTest::newRow("x too large for a double") << QByteArray("x,y\n1e999,1\n")
                                              << "Line 2 field 1 (x) is not a finite number: \"1e999,1\"";
    QTest::newRow("65 data columns") << (QByteArray("x") + QByteArray(",c").repeated(65) + "\n")
                                     << "Its header has 65 data columns; at most 64 can be opened";
    // Neither time_s nor packet counts as a data column, so this header is one over the limit just
    // like the x header above.
    QTest::newRow("ours with 65 data columns")
        << (QByteArray("time_s,packet") + QByteArray(",c").repeated(65) + "\n")
        << "Its header has 65 data columns; at most 64 can be opened";
    // A header alone must not make millions of traces.
    QTest::newRow("a million columns") << (QByteArray("x") + QByteArray(",c").repeated(1'000'000) + "\n0\n")
                                       << "Its header has 1000000 data columns; at most 64 can be opened";
}

void TestCsvRecording::refuses()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, message);
    try {
        // The recording is of no interest here. Only ECsvError is caught below, so any other
        // exception fails the test as well.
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
    // A full page is needed for the size checks at the end: with a partly filled one, the bytes
    // per point would say little about how the values are held.
    for (int i = 0; i < PointStore::LivePageSize; ++i) { // one whole page
        const float f = float(std::sin(i * 0.37) * 2.5165820121765137);
        floats << f;
        // Trace a gets a float's shortest text, trace b a double near 1. The added 1.25e-11 is far
        // below the spacing of floats there, about 1.2e-7, so b cannot be held as floats without
        // loss.
        text += QStringLiteral("0,%1,%2,%3\n").arg(i).arg(shortest(f)).arg(1 + i * 1e-6 + 1.25e-11, 0, 'g', 17).toLatin1();
    }
    std::optional<CsvRecording> r = CsvRecordingReader::Read(text);
    QVERIFY(r);
    const PlotChannel &a = r->channels->Channel(0), &b = r->channels->Channel(1);
    for (int i = 0; i < floats.size(); ++i) {
        // QCOMPARE on doubles allows a small relative difference, which would hide a changed last
        // bit; == does not.
        QVERIFY(a.Point(i).y == double(floats[i])); // bit for bit, not fuzzily
        // Not a float's shortest text: the nearest double.
        QVERIFY(b.Point(i).y == 1 + i * 1e-6 + 1.25e-11);
    }
    // Under 5 bytes a point leaves room for a 4-byte float and less than one byte for everything
    // else, so x cannot be stored as a double per point. Trace b must show the other storage, with
    // at least the 16 bytes of two doubles.
    QVERIFY2(a.Points().BytesHeld() < 5 * a.Count(), qPrintable(QString::number(a.Points().BytesHeld())));
    QVERIFY(b.Points().BytesHeld() >= 16 * b.Count());
}

void TestCsvRecording::timeColumnIsThePacketsTimeline()
{
    // Our recording, strict lines and hand-edited ones alike: each packet
    // gets its time_s; a row without a time has none. A CSV of any other
    // kind has no timeline.
    QStringList titles;
    for (int k = 1; k <= CsvChannels; ++k)
        titles << QStringLiteral("Channel %1").arg(k);
    QByteArray text = CsvHeader(titles);
    // The hand-edited lines below hold eight values, so this test relies on CsvChannels being 8;
    // with another count they would not fit the header.
    const float values[CsvChannels] = {0.5f, 0, 0, 0, 0, 0, 0, -0.25f};
    char line[MaxCsvLineSize];
    // WriteCsvLine returns the end of what it wrote, and the difference to line is the length. The
    // time goes in as whole microseconds: packet 10 gets 24310, which is read back as 0.02431 s.
    for (quint64 n = 10; n < 20; ++n)
        text += QByteArray(line, WriteCsvLine(line, qint64(n) * 2431, n, values) - line);
    // The packet jumps from 19 to 25, so the numbers between are in no row.
    text += "0.250000,25,1,2,3,4,5,6,7,8\n"; // hand-edited: read field by field
    text += ",26,1,2,3,4,5,6,7,8\n";        // no time
    std::optional<CsvRecording> r = CsvRecordingReader::Read(text);
    QVERIFY(r);
    const XTimeline *t = r->channels->Timeline();
    QVERIFY(t);
    QCOMPARE(t->SecondsAt(10), std::optional<double>(0.02431));
    QCOMPARE(t->SecondsAt(19), std::optional<double>(0.046189));
    QCOMPARE(t->SecondsAt(25), std::optional<double>(0.25));
    // Two ways to have no time: packet 26 has a row with an empty time_s, packet 20 has no row at
    // all.
    QVERIFY(!t->SecondsAt(26));
    QVERIFY(!t->SecondsAt(20));

    r = CsvRecordingReader::Read("t,a\n0,1\n1,2\n");
    QVERIFY(r);
    QVERIFY(!r->channels->Timeline());
}

void TestCsvRecording::largeFileReadInStretches()
{
    // Large enough to be read by several threads: the rows come out in file
    // order whichever stretch read them, with their gaps, their values that
    // are no float, and x that jumps or is no whole number; and a bad line far
    // down is named by its line in the whole file.
    auto xOf = [](int i) { return i % 500'000 == 7 ? i + 0.5 : double(i + i / 300'000 * 1000); };
    // 0.1 has no exact float, so one such value in every 777 rows forces doubles in among the
    // whole numbers that fit a float.
    auto yOf = [](int i) { return i % 777 == 0 ? 0.1 : double(i % 1000); };
    auto gapAt = [](int i) { return i % 1000 == 3; };
    QByteArray text = "time_s,packet,a,b\n";
    const int rows = 2'000'000;
    // Reserving about 28 bytes a row up front avoids copying the growing text again and again.
    text.reserve(rows * 28);
    auto number = [](double v) {
        return v == std::floor(v) ? QByteArray::number(qint64(v)) : QByteArray::number(v, 'g', 17);
    };
    for (int i = 0; i < rows; ++i) {
        // x mostly follows the row but gains 1000 every 300,000 rows: row 300,000 has x 301000.
        // Rows 7, 500,007 and so on get a half instead, without that gain, so x also steps back:
        // 501006, 500007.5, 501008.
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
    // Mismatches are counted and compared once, instead of running a test macro for each of four
    // million points.
    int wrong = 0;
    for (int i = 0; i < rows; ++i) {
        const PlotPoint pa = a.Point(i), pb = b.Point(i);
        wrong += !(pa == PlotPoint{xOf(i), double(i % 1000), false});
        // In a gap only x and the null flag are compared, as y has no meaning there.
        wrong += !(pb.x == xOf(i) && pb.null == gapAt(i) && (pb.null || pb.y == yOf(i)));
    }
    QCOMPARE(wrong, 0);
    // The last row has the largest x: 1999999 plus six jumps of 1000 gives 2005999.
    QCOMPARE(r->xMax, xOf(rows - 1));
    QCOMPARE(r->y.hi, 999.0);

    // A bad line near the end, then one near the start as well: the first is named.
    const qsizetype late = text.lastIndexOf("\n0.000000,2005666,") + 1;
    text.insert(text.indexOf(',', late + 9) + 1, "x");
    const qsizetype early = text.indexOf("\n0.000000,100,") + 1;
    for (const auto &[at, message] : {std::pair{late, "Line 1999668 field 3 is not a number: \"0.000000,2005666,x666,666\""},
                                      std::pair{early, "Line 102 field 3 is not a number: \"0.000000,100,x100,100\""}}) {
        // The early line is spoilt only on the second turn, so the first turn has one bad line and
        // the second has two. Then the earlier one must be named, whichever stretch comes upon its
        // error first. The insertion moves the late line, but its offset is no longer used.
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
    // The callback agrees once and refuses on its second call. The count of 2 shows that it is not
    // called again after refusing, and the empty result that a cancel is no error.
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
    // The last report must equal the full size, so that a progress display reaches its end.
    QCOMPARE(last, text.size());
}

void TestCsvRecording::loaderHandsOverOnItsThread()
{
    QTemporaryDir dir;
    const QString good = dir.filePath("good.csv"), bad = dir.filePath("bad.csv");
    QFile f(good);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("time_s,packet,Channel 1\n0,0,1\n0.1,1,2\n");
    // Closing writes out QFile's buffer; before that the loader could find the file empty or cut
    // short.
    f.close();
    QFile g(bad);
    QVERIFY(g.open(QIODevice::WriteOnly));
    g.write("x,y\n0,1\n1\n");
    g.close();

    {
        RecordingLoader loader;
        QSignalSpy loaded(&loader, &RecordingLoader::Loaded);
        loader.Start(good);
        // wait() runs this thread's event loop, which is needed for the outcome of the worker to
        // arrive here.
        QVERIFY(loaded.wait(5000));
        QCOMPARE(loaded.first().first().toString(), good);
        // The recording passes to the caller as a unique_ptr. After a failure or a cancel the same
        // call must give null, as checked further down.
        std::unique_ptr<CsvRecording> r = loader.TakeRecording();
        QVERIFY(r);
        QCOMPARE(r->rows, qint64(2));
        QCOMPARE(pointsOf(r->channels->Channel(0)), QString("0:1 1:2"));
    }
    // One file opens but has a bad line, the other cannot be opened: the first failure carries the
    // reader's message, the second the errno.
    for (const QString &name : {bad, dir.filePath("missing.csv")}) {
        RecordingLoader loader;
        QSignalSpy failed(&loader, &RecordingLoader::Failed);
        loader.Start(name);
        QVERIFY(failed.wait(5000));
        const auto failure = failed.first().first().value<RecordingFailure>();
        if (name == bad) {
            QCOMPARE(failure.reason, RecordingFailure::Reason::BadText);
            QCOMPARE(failure.text, QString("Line 3 has 1 field where the header has 2: \"1\""));
        } else {
            QCOMPARE(failure.reason, RecordingFailure::Reason::CannotOpen);
            QCOMPARE(failure.error, ENOENT);
        }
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
    // Twenty blocks of 100,000 rows make about 32 MB, so that the read is still under way when
    // Cancel() is called. x starts again at 0 in each block, which the reader has to accept
    // anyway.
    for (int i = 0; i < 20; ++i)
        l.write(rows);
    l.close();
    RecordingLoader loader;
    QSignalSpy cancelled(&loader, &RecordingLoader::Cancelled), loaded(&loader, &RecordingLoader::Loaded);
    loader.Start(large);
    loader.Cancel();
    QVERIFY(cancelled.wait(5000));
    // Events still queued are delivered before counting; otherwise a Loaded sent late would go
    // unnoticed.
    QVERIFY(DeliverPostedEvents());
    QCOMPARE(loaded.size(), 0);
    QVERIFY(!loader.TakeRecording());
}

// What may stand in a recording's place. Each is refused at once, naming
// what it is, and nothing of it is read.
void TestCsvRecording::hostileFiles_data()
{
    using Reason = RecordingFailure::Reason;
    using Kind = ReadOnlyFile::Kind;
    QTest::addColumn<QString>("what");
    QTest::addColumn<Reason>("reason");
    QTest::addColumn<int>("detail"); // the kind or the errno
    // Opening a FIFO for reading normally blocks until a writer comes. In the next row a writer
    // exists but sends nothing, so there it is the read that would hang.
    QTest::newRow("FIFO nobody writes") << "fifo" << Reason::NotRegular << int(Kind::Fifo);
    QTest::newRow("FIFO with a writer") << "fifo with peer" << Reason::NotRegular << int(Kind::Fifo);
    QTest::newRow("link to /dev/zero") << "zero" << Reason::NotRegular << int(Kind::Device);
    QTest::newRow("folder") << "folder" << Reason::NotRegular << int(Kind::Directory);
    QTest::newRow("symlink loop") << "loop" << Reason::CannotOpen << ELOOP;
    // For TooLarge and BadText the detail is a mere filler: hostileFiles() compares it for
    // NotRegular and CannotOpen only.
    QTest::newRow("huge sparse file") << "sparse" << Reason::TooLarge << 0;
    QTest::newRow("too many columns") << "columns" << Reason::BadText << 0;
}

void TestCsvRecording::hostileFiles()
{
    QFETCH(QString, what);
    QFETCH(RecordingFailure::Reason, reason);
    QFETCH(int, detail);
    QTemporaryDir dir;
    const QString name = dir.filePath("target.csv");
    const QByteArray path = QFile::encodeName(name);
    int peer = -1;
    if (what.startsWith("fifo")) {
        QCOMPARE(::mkfifo(path.constData(), 0600), 0);
        // On Linux, O_RDWR opens a FIFO at once without another process, whereas O_WRONLY with
        // O_NONBLOCK fails while nobody reads.
        if (what == "fifo with peer") // a program holding it open for writing, writing nothing
            QVERIFY((peer = ::open(path.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC)) >= 0);
    } else if (IsHostileTarget(what)) {
        QVERIFY(MakeHostileTarget(what, name));
    } else if (what == "sparse") {
        // A terabyte of nothing: no disk, but more than any memory.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(fd >= 0);
        // Growing a file by ftruncate sets its size without writing data. The result is kept so
        // that fd is closed before QSKIP leaves the function.
        const bool grown = ::ftruncate(fd, qint64(1) << 40) == 0;
        ::close(fd);
        if (!grown)
            QSKIP("this file system takes no terabyte file");
    } else if (what == "columns") {
        QFile f(name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The data row has as many fields as the header, so the number of columns is the one thing
        // wrong with this file.
        f.write("x" + QByteArray(",c").repeated(100'000) + "\n0" + QByteArray(",1").repeated(100'000) + "\n");
    }
    int calls = 0;
    const RecordingRead r = ReadRecordingFile(name, PageArena::Default(), [&](qint64, qint64) {
        ++calls;
        return true;
    });
    // The writing end stays open until the read has returned, or the case would turn into a FIFO
    // without a writer.
    if (peer >= 0)
        ::close(peer);
    QVERIFY(!r.recording);
    QCOMPARE(r.failure.reason, reason);
    if (reason == RecordingFailure::Reason::NotRegular)
        QCOMPARE(int(r.failure.kind), detail);
    if (reason == RecordingFailure::Reason::CannotOpen)
        QCOMPARE(r.failure.error, detail);
    if (what == "sparse") {
        QCOMPARE(r.failure.size, qint64(1) << 40);
        // Which limit is hit first depends on the machine's memory and disk, so either one will
        // do.
        QVERIFY(r.failure.memoryNeeded > r.failure.availableMemory || r.failure.size > r.failure.historyRoom);
        QCOMPARE(calls, 0); // refused before a byte was read
    }
    if (what == "columns")
        QCOMPARE(r.failure.text, QString("Its header has 100000 data columns; at most 64 can be opened"));
}

// A file changed by another program while it is read (between two of the
// reader's steps): one that shrinks is refused as changed and nothing of it
// is returned; one deleted or grown is read as it was when it was opened.
void TestCsvRecording::fileChangingWhileRead_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("truncated") << "truncate";
    QTest::newRow("cut to nothing") << "empty";
    QTest::newRow("deleted") << "delete";
    QTest::newRow("grown") << "grow";
}

void TestCsvRecording::fileChangingWhileRead()
{
    QFETCH(QString, change);
    QTemporaryDir dir;
    const QString name = dir.filePath("rec.csv");
    const QByteArray path = QFile::encodeName(name);
    QByteArray text = "x,y\n";
    const int rows = 400'000; // a few megabytes: several read steps
    for (int i = 0; i < rows; ++i)
        text += QByteArray::number(i) + ",0.5\n";
    QFile f(name);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(text), text.size());
    f.close();
    bool changed = false;
    const RecordingRead r = ReadRecordingFile(name, PageArena::Default(), [&](qint64 done, qint64) {
        // The change is made once, after the first bytes are read. Cutting to done / 2 ends the
        // file before the point already reached: after 1,000,000 bytes, 500,000 remain.
        if (done > 0 && !changed) {
            changed = true;
            if (change == "truncate")
                ::truncate(path.constData(), done / 2);
            else if (change == "empty")
                ::truncate(path.constData(), 0);
            else if (change == "delete")
                ::unlink(path.constData());
            else if (QFile g(name); g.open(QIODevice::Append))
                g.write("1e9,7\n");
        }
        // The callback agrees throughout, so a missing recording cannot come from a cancel.
        return true;
    });
    // Without this check, a read that reported no progress would leave the file alone and the
    // deleted and grown cases would pass for nothing.
    QVERIFY(changed);
    if (change == "truncate" || change == "empty") {
        QVERIFY(!r.recording);
        QCOMPARE(r.failure.reason, RecordingFailure::Reason::Changed);
        return;
    }
    // An unlinked file keeps its contents while it is open. In the grown case the appended row
    // 1e9,7 must stay out: it would make 400,001 rows and an xMax of 1e9.
    QVERIFY(r.recording);
    QCOMPARE(r.recording->rows, qint64(rows));
    QCOMPARE(r.recording->xMax, double(rows - 1));
}

// Another program truncating the file while the loader's worker reads it
// never takes the tool down (the file was once mapped: SIGBUS), and nothing
// half read is handed over: the rows as they were, or the failure.
void TestCsvRecording::truncatedUnderTheLoader()
{
    QTemporaryDir dir;
    const QString name = dir.filePath("rec.csv");
    QFile f(name);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QByteArray rows;
    for (int i = 0; i < 100'000; ++i)
        rows += QByteArray::number(i) + ",0.25,-1.5,1e-3\n";
    f.write("x,y,z,w\n");
    // Forty blocks of 100,000 rows give the 4,000,000 rows expected below and over 80 MB of text,
    // which leaves time for the cut.
    for (int i = 0; i < 40; ++i)
        f.write(rows);
    f.close();
    RecordingLoader loader;
    QSignalSpy failed(&loader, &RecordingLoader::Failed), loaded(&loader, &RecordingLoader::Loaded);
    bool cut = false;
    // With this as context object the lambda runs on the test's thread, from its event loop, while
    // the worker goes on reading. The moment of the cut is therefore not fixed, and both outcomes
    // below are allowed.
    connect(&loader, &RecordingLoader::Progress, this, [&] {
        if (!cut)
            cut = ::truncate(QFile::encodeName(name).constData(), 4096) == 0;
    });
    loader.Start(name);
    // The sum must be exactly 1: the loader reports either a failure or a recording, not both.
    QTRY_VERIFY_WITH_TIMEOUT(failed.size() + loaded.size() == 1, 60000);
    QVERIFY(cut);
    if (!failed.isEmpty()) {
        QCOMPARE(failed.first().first().value<RecordingFailure>().reason, RecordingFailure::Reason::Changed);
        QVERIFY(!loader.TakeRecording());
    } else {
        // A recording must have all its rows; a smaller number would mean that part of a cut file
        // was handed over.
        QCOMPARE(loader.TakeRecording()->rows, qint64(4'000'000));
    }
}

// A file is weighed before a byte of it is read: the text and its buffers
// against the memory available, its size against the room the history has.
void TestCsvRecording::costCheckedBeforeReading()
{
    QTemporaryDir dir;
    const QString name = dir.filePath("rec.csv");
    QFile f(name);
    QVERIFY(f.open(QIODevice::WriteOnly));
    const QByteArray text = "x,y\n0,1\n1,2\n";
    f.write(text);
    f.close();
    // The progress callback counts its calls, and a count still at 0 after a refusal shows that
    // reading had not begun.
    int reads = 0;
    auto count = [&](qint64, qint64) {
        ++reads;
        return true;
    };

    // Too little memory for the text and its buffers.
    RecordingRead r = ReadRecordingFile(name, PageArena::Default(), CsvRecordingReader::MemoryNeeded(text.size()) - 1, count);
    QVERIFY(!r.recording);
    QCOMPARE(r.failure.reason, RecordingFailure::Reason::TooLarge);
    QCOMPARE(r.failure.size, text.size());
    QCOMPARE(reads, 0);

    // A history on a disk that must keep more free than it has: no room.
    PageArena::Config config;
    config.dir = dir.path();
    config.memoryBudget = 0;
    // 1 << 62 bytes is more than any disk has free, and with no memory budget either, the arena
    // has no room to offer.
    config.keepFreeBytes = qint64(1) << 62;
    config.keepFreePercent = 100;
    PageArena full(config);
    r = ReadRecordingFile(name, full, -1, count);
    QVERIFY(!r.recording);
    QCOMPARE(r.failure.reason, RecordingFailure::Reason::TooLarge);
    QCOMPARE(r.failure.historyRoom, 0);
    // The failure names the folder of the history, here the one set in config, so that a user can
    // be told which disk is full.
    QCOMPARE(r.failure.historyDir, dir.path());
    QCOMPARE(reads, 0);

    // With room enough it is read.
    r = ReadRecordingFile(name, PageArena::Default(), CsvRecordingReader::MemoryNeeded(text.size()), count);
    // Exactly MemoryNeeded() is enough, while one byte less was refused above, so the limit itself
    // is allowed.
    QVERIFY(r.recording);
    QCOMPARE(r.recording->rows, 2);
    // This also shows that the counter works, without which the zeros above would prove nothing.
    QVERIFY(reads > 0);
}

// The guiless main sets up a QCoreApplication, whose event loop the loader tests need, but no
// display. The moc file is included below because the Q_OBJECT class is defined in this source
// file.
QTEST_GUILESS_MAIN(TestCsvRecording)
#include "tst_csvrecording.moc"
