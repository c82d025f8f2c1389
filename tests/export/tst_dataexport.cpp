// Export Data: the rows of every x in ascending order with the time and
// packet kept for them, empty fields where a channel has no point, values in
// each channel's unit; the points fixed at the start while more arrive; the
// room checked first; a cancel, a full disk or a cleared channel leave no
// partial file; a foreign recording keeps its own x column; and a file read
// back by the recording reader gives the same volts.
#include "../SmallDisk.h"
#include "CsvRecording.h"
#include "DataExport.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A file that can't be opened and an empty one both give an empty array, so callers compare with
// text they expect to be there.
QByteArray readAll(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Waits for the end; the signal that ended it.
QString runToEnd(DataExport &e)
{
    // The spies see signals from here on, so the export must not have ended before this call.
    // Start and Cancel are therefore followed by it directly, with no event loop run in between.
    QSignalSpy finished(&e, &DataExport::Finished);
    QSignalSpy failed(&e, &DataExport::Failed);
    QSignalSpy cancelled(&e, &DataExport::Cancelled);
    // qWaitFor runs the event loop, which lets the export go on and its signals arrive. After 20 s
    // without an end the result is "none", which matches no expected text.
    if (!QTest::qWaitFor([&] { return finished.size() + failed.size() + cancelled.size() > 0; }, 20000))
        return "none";
    // The number of the reason goes into the text, so a failed comparison shows why the export
    // stopped.
    if (!failed.isEmpty())
        return "failed " + QString::number(int(failed[0][0].value<ExportFailure>().reason));
    return finished.isEmpty() ? "cancelled" : "finished";
}

// Three channels: live points 0..4 on the first two (the second lacks x = 2
// and has a gap at 3), a store file's points at 10.5 and 20 on the third.
std::shared_ptr<PlotChannels> smallChannels()
{
    auto ch = std::make_shared<PlotChannels>();
    PlotChannel &a = ch->Add("Force");
    PlotChannel &b = ch->Add("Load (left)");
    PlotChannel &c = ch->Add("c");
    a.SetUnit({"N", 10, 0.5});
    for (int x = 0; x < 5; ++x) {
        // The sum is made in float and then widened, as for a measured value: at x = 1 the channel
        // holds the float nearest 0.35, which gain 10 and offset 0.5 turn into 3.9999999403953552.
        a.Append(x, double(0.25f * float(x) + 0.1f));
        if (x != 2)
            b.Append(x, double(0.5f * float(x) - 0.5f));
        // The point at 3 exists but is null, while at 2 there is no point at all. The two must
        // look the same in the file.
        if (x == 3)
            b.MarkLastNull();
    }
    c.Append(10.5, 0.3); // not a float: the double's text
    // No unit is set on this channel or on "Load (left)". The expected header still writes (V)
    // after the latter, whose name itself ends in brackets, and leaves "c" bare.
    c.Append(20, 1);
    return ch;
}

ExportStamp stampOf(double x)
{
    // An x that is not whole, or lies above 4, has no packet. The empty stamp becomes two empty
    // fields, as for 10.5 and 20; x = 2 gives 0.005001 and packet 102.
    if (x != std::floor(x) || x > 4)
        return {};
    return {x * 0.0025 + 0.000001, quint64(x) + 100};
}

} // namespace

// The tests share one path: MakeExportInput fixes the channels and the range, Start begins the
// work and returns, and the event loop then carries it to Finished, Failed or Cancelled. What is
// left in the directory is checked after that signal.
class TestDataExport : public QObject {
    Q_OBJECT
private slots:
    void rows_data();
    void rows();
    void fixedAtTheStartWhileLivePointsArrive();
    void cancelLeavesNoFile();
    void noRoomRefusedFirst();
    void fullDiskLeavesNoFile();
    void clearedChannelFails();
    void readBackGivesTheVolts();
};

void TestDataExport::rows_data()
{
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<bool>("packets");
    QTest::addColumn<QByteArray>("expected");
    // Infinite bounds take in the whole history; the tests below get the same with ±1e300.
    const double inf = std::numeric_limits<double>::infinity();
    const QByteArray header = "time_s,packet,Force (N; gain=10; offset=0.5),Load (left) (V),c\n";
    // 10 × the float nearest 0.35 + 0.5, and so on; the gap at 3 is an
    // empty field like the missing point at 2.
    QTest::newRow("whole history") << -inf << inf << true
                                   << header + "0.000001,100,1.5000000149011612,-0.5,\n"
                                               "0.002501,101,3.9999999403953552,0,\n"
                                               "0.005001,102,6.500000238418579,,\n"
                                               "0.007501,103,9.000000238418579,,\n"
                                               "0.010001,104,11.500000238418579,1.5,\n"
                                               ",,,,0.3\n"
                                               ",,,,1\n";
    // Both ends belong to the range: the points at exactly 1 and 10.5 are written, those at 0 and
    // 20 are not.
    QTest::newRow("visible range") << 1.0 << 10.5 << true
                                   << header + "0.002501,101,3.9999999403953552,0,\n"
                                               "0.005001,102,6.500000238418579,,\n"
                                               "0.007501,103,9.000000238418579,,\n"
                                               "0.010001,104,11.500000238418579,1.5,\n"
                                               ",,,,0.3\n";
    // Without packet columns a single x column replaces time and packet, under the title given in
    // xTitle. The range starts between two points, so the first row is x = 4.
    QTest::newRow("foreign x column") << 3.5 << inf << false
                                      << QByteArray("seconds,Force (N; gain=10; offset=0.5),Load (left) (V),c\n"
                                                    "4,11.500000238418579,1.5,\n"
                                                    "10.5,,,0.3\n"
                                                    "20,,,1\n");
    // An empty range is no failure: the export finishes and the file holds the header alone.
    QTest::newRow("nothing in range") << 30.0 << 40.0 << true << header;
}

void TestDataExport::rows()
{
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(bool, packets);
    QFETCH(QByteArray, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ExportInput in = MakeExportInput(smallChannels(), from, to);
    in.packetColumns = packets;
    // Set for all rows of the table, but the title shows up in the header only where packetColumns
    // is false.
    in.xTitle = "seconds";
    in.stampAt = stampOf;
    DataExport e;
    const QString name = dir.filePath("out.csv");
    e.Start(name, std::move(in));
    QCOMPARE(runToEnd(e), QStringLiteral("finished"));
    QCOMPARE(readAll(name), expected);
}

void TestDataExport::fixedAtTheStartWhileLivePointsArrive()
{
    // Many points, so that the export takes many chunks; points appended
    // while it runs are not written.
    QTemporaryDir dir;
    auto ch = std::make_shared<PlotChannels>();
    for (int k = 0; k < 8; ++k)
        ch->Add(QStringLiteral("Channel %1").arg(k + 1));
    constexpr int N = 200000;
    // x % 1000 keeps the values below 8, far from the 12345.5 that marks the late points.
    for (int x = 0; x < N; ++x)
        for (int k = 0; k < 8; ++k)
            ch->Append(k, x, double(float(x % 1000) * 1e-3f * float(k + 1)));
    DataExport e;
    QSignalSpy progress(&e, &DataExport::Progress);
    QSignalSpy finished(&e, &DataExport::Finished);
    ExportInput in = MakeExportInput(ch, -1e300, 1e300);
    in.stampAt = [](double x) { return ExportStamp{x / 100, quint64(x)}; };
    e.Start(dir.filePath("live.csv"), std::move(in));
    quint64 x = N;
    // The appends and the export take turns on the event loop: qWait(1) lets the export's signals
    // through, then 50 more points per channel arrive.
    while (finished.isEmpty()) {
        // x goes on from N, so the late points keep the ascending order and lie inside the ±1e300
        // range. The range alone would not keep them out; the state fixed at the start has to.
        for (int i = 0; i < 50; ++i, ++x)
            for (int k = 0; k < 8; ++k)
                ch->Append(k, double(x), 12345.5);
        QTest::qWait(1);
    }
    QVERIFY(x > N);
    // Finished carries the number of rows, one for each x, however many channels share it.
    QCOMPARE(finished[0][1].toLongLong(), qint64(N));
    QVERIFY(progress.size() > 1);
    // Progress counts points, not rows: 200,000 rows of 8 channels end at 1,600,000.
    QCOMPARE(progress.last()[0].toLongLong(), qint64(N) * 8);
    const QByteArray text = readAll(dir.filePath("live.csv"));
    // One line more than the rows, for the header.
    QCOMPARE(text.count('\n'), N + 1);
    QVERIFY(!text.contains("12345.5"));
    // The last row is x = 199999: time 1999.99 with six decimals, then 999 × 1e-3f and its
    // multiples. Without a unit the float's own short text is written, hence 0.9990001 and not the
    // long digits of a double.
    QVERIFY2(text.endsWith("\n1999.990000,199999,0.9990001,1.9980001,2.9970002,3.9960003,4.9950004,5.9940004,6.9930005,"
                           "7.9920006\n"),
             text.right(100).constData());
}

void TestDataExport::cancelLeavesNoFile()
{
    QTemporaryDir dir;
    auto ch = std::make_shared<PlotChannels>();
    ch->Add("a");
    // Enough points that the first Progress comes well before the end, so that Cancel meets an
    // export still at work.
    for (int x = 0; x < 300000; ++x)
        ch->Append(0, x, 1);
    const QString name = dir.filePath("old.csv");
    {
        // A file already under the chosen name shows that a cancelled export does not touch it:
        // the old text must survive until a new file is complete.
        QFile old(name);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("kept\n");
    }
    DataExport e;
    QSignalSpy progress(&e, &DataExport::Progress);
    e.Start(name, MakeExportInput(ch, -1e300, 1e300));
    QVERIFY(progress.wait(10000));
    e.Cancel();
    QCOMPARE(runToEnd(e), QStringLiteral("cancelled"));
    QCOMPARE(readAll(name), QByteArray("kept\n"));
    // The old file must also be the only one, so no partial file stays beside it under another
    // name.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"old.csv"});
}

void TestDataExport::noRoomRefusedFirst()
{
    QTemporaryDir dir;
    DataExport e;
    QSignalSpy failed(&e, &DataExport::Failed);
    const ExportInput in = MakeExportInput(smallChannels(), -1e300, 1e300);
    // Start's third argument stands for the free room on the disk. One byte less than BytesNeeded
    // is the closest case that must be refused, and no disk has to be filled for it.
    const qint64 needed = DataExport::BytesNeeded(in);
    e.Start(dir.filePath("x.csv"), in, needed - 1);
    QVERIFY(failed.wait(5000));
    const ExportFailure f = failed[0][0].value<ExportFailure>();
    QCOMPARE(f.reason, ExportFailure::Reason::NoRoom);
    // The failure carries both numbers, the estimate and the room it was given, so that a message
    // can show them.
    QCOMPARE(f.bytesNeeded, needed);
    QCOMPARE(f.bytesFree, needed - 1);
    QVERIFY(QDir(dir.path()).isEmpty());
}

void TestDataExport::fullDiskLeavesNoFile()
{
    QTemporaryDir dir;
    // 256 KiB are 262,144 bytes, so 100,000 rows overflow the disk as soon as they average three
    // bytes. Mounting needs rights that a test run may lack, hence the skip.
    SmallDisk disk(dir.path(), "256k");
    if (!disk.Mounted())
        QSKIP("no right to mount a small disk");
    auto ch = std::make_shared<PlotChannels>();
    ch->Add("a");
    for (int x = 0; x < 100000; ++x)
        ch->Append(0, x, double(float(x) * 1e-7f));
    DataExport e;
    QSignalSpy failed(&e, &DataExport::Failed);
    // The disk says it has the room; writing finds it has not.
    e.Start(dir.filePath("x.csv"), MakeExportInput(ch, -1e300, 1e300), 1LL << 40);
    QVERIFY(failed.wait(10000));
    QCOMPARE(failed[0][0].value<ExportFailure>().reason, ExportFailure::Reason::CannotWrite);
    // Here the error text must be filled in, since the reason alone doesn't say what went wrong
    // with the disk.
    QVERIFY(!failed[0][0].value<ExportFailure>().error.isEmpty());
    // Hidden files are listed as well, so a leftover with a dot in front of its name would be
    // found.
    QVERIFY(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

void TestDataExport::clearedChannelFails()
{
    QTemporaryDir dir;
    auto ch = std::make_shared<PlotChannels>();
    ch->Add("a");
    ch->Add("b");
    for (int x = 0; x < 200000; ++x)
        ch->Append(0, x, 1), ch->Append(1, x, 2);
    DataExport e;
    QSignalSpy progress(&e, &DataExport::Progress);
    QSignalSpy failed(&e, &DataExport::Failed);
    e.Start(dir.filePath("x.csv"), MakeExportInput(ch, -1e300, 1e300));
    // The first Progress proves that the export is under way; clearing the channel before Start
    // would test something else.
    QVERIFY(progress.wait(10000));
    // Clear takes away points the export still had to write. It must stop and name the channel,
    // here the second, "b", rather than finish with fields missing.
    ch->Clear(1);
    QVERIFY(failed.wait(10000));
    const ExportFailure f = failed[0][0].value<ExportFailure>();
    QCOMPARE(f.reason, ExportFailure::Reason::ChannelChanged);
    QCOMPARE(f.channel, QStringLiteral("b"));
    QVERIFY(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

void TestDataExport::readBackGivesTheVolts()
{
    QTemporaryDir dir;
    auto ch = std::make_shared<PlotChannels>();
    // (An offset far above the scaled signal would leave the double fewer
    // bits than the float had; these keep them.)
    const ChannelUnit units[] = {{"N", 10, 0}, {"V", 1, 0}, {"°C", -3.3e3, 1e-3}};
    for (const ChannelUnit &u : units)
        ch->Add("ch").SetUnit(u);
    // The values run from negative through 0 at x = 500 to positive.
    for (int x = 0; x < 1000; ++x)
        for (int k = 0; k < 3; ++k)
            ch->Append(k, x, double(float(x - 500) * 3e-7f * float(k + 1)));
    DataExport e;
    ExportInput in = MakeExportInput(ch, -1e300, 1e300);
    in.stampAt = [](double x) { return ExportStamp{x / 400, quint64(x)}; };
    e.Start(dir.filePath("back.csv"), std::move(in));
    QCOMPARE(runToEnd(e), QStringLiteral("finished"));
    // The file holds scaled values, and the reader has to undo gain and offset: at x = 501 the
    // first channel's 3e-7 V is written as about 3e-6 N and must come back as the same volts.
    const std::optional<CsvRecording> r = CsvRecordingReader::Read(readAll(dir.filePath("back.csv")));
    QVERIFY(r);
    QCOMPARE(r->channels->Count(), 3);
    for (int k = 0; k < 3; ++k) {
        // The units are read from the column titles, so this also checks that the header can be
        // parsed.
        QCOMPARE(r->channels->Channel(k).Unit(), units[k]);
        for (qsizetype i = 0; i < 1000; ++i) {
            const PlotPoint a = r->channels->Channel(k).Point(i), b = ch->Channel(k).Point(i);
            QVERIFY2(a == b, qPrintable(QStringLiteral("%1 %2: %3 %4 / %5 %6").arg(k).arg(i).arg(a.x).arg(a.y, 0, 'g', 17).arg(b.x).arg(b.y, 0, 'g', 17)));
        }
    }
}

QTEST_GUILESS_MAIN(TestDataExport)
#include "tst_dataexport.moc"
