// varnel-log's file outputs on a real file system: names that never meet an
// existing file, rotation that keeps one recording's lines whole, standard
// output, and a full disk that ends one output and not the other.
#include "CsvChannelField.h"
#include "CsvLogOutput.h"
#include "CsvDialect.h"
#include "LogFileName.h"
#include "RawLogOutput.h"
#include "../SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// File names are stamped with this time through fixedClock, so a test can work out an expected
// name, such as run-2027-01-02T10-20-30.csv, before the output runs.
const QDateTime Start(QDate(2027, 1, 2), QTime(10, 20, 30));

// This clock never moves on, so the files of one rotation share their time and differ only in the
// number after it.
QDateTime fixedClock()
{
    return Start;
}

// Eight titles, one for each entry of DecodedPacket::values that packets() fills; Channel3 is
// index 2.
QStringList titles()
{
    QStringList t;
    for (int k = 1; k <= 8; ++k)
        t << QStringLiteral("Channel%1").arg(k);
    return t;
}

// Packets 2.5 ms apart from the run's start at 1 s.
QList<DecodedPacket> packets(int count, quint64 first = 0)
{
    QList<DecodedPacket> list;
    for (int i = 0; i < count; ++i) {
        DecodedPacket p;
        p.number = first + quint64(i);
        // The time follows the packet's number, not its place in the list: number 400 is at 1 s +
        // 400 * 2.5 ms = 2 s, and a list starting at number 7 begins at 1.0175 s.
        p.timeNs = 1'000'000'000 + qint64(p.number) * 2'500'000;
        p.readTimeNs = p.timeNs;
        // Each channel has an offset of its own, so neighbouring columns differ: packet 1 holds
        // 0.37 for k = 0 and about 0.037 for k = 1.
        for (int k = 0; k < 8; ++k)
            p.values[k] = float(p.number) * 0.37f - float(k) / 3.0f;
        list << p;
    }
    return list;
}

QByteArray fileBytes(const QString &name)
{
    QFile f(name);
    // A file that cannot be opened gives a text no output writes, so it is not mistaken for an
    // empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// The files a stem's output made, in the order of their names' suffixes.
QStringList filesOf(const QString &dir, const QString &base, const QString &ext)
{
    QStringList files = QDir(dir).entryList({base + "-*" + ext}, QDir::Files);
    // Shorter names come first because plain text order would put "-10" before "-2". The first
    // file has no number and is therefore the shortest. This holds because the time in the names
    // has the same length throughout.
    std::sort(files.begin(), files.end(), [](const QString &a, const QString &b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    for (QString &f : files)
        f = dir + u'/' + f;
    return files;
}

// The start of 1'000'000'000 ns is the time of packet 0 in packets(), so that packet's time_s is
// zero. In a rotation rule the first value is a size in bytes and the second a time in
// nanoseconds; 0 leaves that limit out.
CsvLogOutput::Options csvOptions(const QString &name, RotationRule rotation = {})
{
    return {name, titles(), 1'000'000'000, rotation};
}

} // namespace

// The tests share no state. Those that write files use a temporary folder of their own, and stop
// an output before reading its files, so that nothing is still held back in a buffer.
class TestLogOutputs : public QObject {
    Q_OBJECT
private slots:
    void stemAndName_data();
    void stemAndName();
    void neverOpensAnExistingName();
    void rotationBySizeKeepsOneRecording();
    void rotationByTime();
    void packetsOfOneReadKeepTheirOwnTimes();
    void unitsInTheHeaderAndTheValues();
    void rawKeepsEveryByteAcrossFiles();
    void standardOutputCarriesOnlyTheData();
    void fullDiskEndsOnlyThatOutput();
};

void TestLogOutputs::stemAndName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("file");

    QTest::newRow("plain") << "run" << ".csv" << 1 << "run-2027-01-02T10-20-30.csv";
    QTest::newRow("extension dropped") << "run.csv" << ".csv" << 1 << "run-2027-01-02T10-20-30.csv";
    QTest::newRow("raw extension dropped") << "d/run.bin" << ".bin" << 1 << "d/run-2027-01-02T10-20-30.bin";
    // Only the output's own extension is dropped. Another one stays as part of the stem, so ".bin"
    // remains in a CSV file's name.
    QTest::newRow("other extension kept") << "run.bin" << ".csv" << 1 << "run.bin-2027-01-02T10-20-30.csv";
    // Dropping the extension here would leave an empty stem, so the name is kept whole and the
    // extension appears twice.
    QTest::newRow("only an extension") << ".csv" << ".csv" << 1 << ".csv-2027-01-02T10-20-30.csv";
    // The number shows from the second file on: n = 1 adds nothing, n = 2 adds "-2".
    QTest::newRow("second") << "run" << ".csv" << 2 << "run-2027-01-02T10-20-30-2.csv";
    QTest::newRow("tenth") << "run" << ".bin" << 10 << "run-2027-01-02T10-20-30-10.bin";
}

void TestLogOutputs::stemAndName()
{
    QFETCH(QString, name);
    QFETCH(QString, extension);
    QFETCH(int, n);
    QFETCH(QString, file);
    QCOMPARE(LogFileName(LogFileStem(name, extension), Start, n, extension), file);
}

void TestLogOutputs::neverOpensAnExistingName()
{
    // A restart in the same second finds the earlier file, a FIFO and a
    // link to a file elsewhere under the names it would take: each keeps its
    // content and kind, and the output takes the next free name.
    QTemporaryDir dir;
    const QString stem = dir.filePath("run");
    const QString first = LogFileName(stem, Start, 1, u".csv");
    const QString second = LogFileName(stem, Start, 2, u".csv");
    const QString third = LogFileName(stem, Start, 3, u".csv");
    {
        QFile f(first);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("earlier run\n");
    }
    // Nothing reads this FIFO, so an ordinary blocking open for writing would hang here instead of
    // failing.
    QCOMPARE(::mkfifo(QFile::encodeName(second).constData(), 0600), 0);
    const QString elsewhere = dir.filePath("elsewhere");
    {
        QFile f(elsewhere);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not ours\n");
    }
    // The link's target exists and is writable, so an output that followed the link would change
    // the target's content.
    QVERIFY(QFile::link(elsewhere, third));

    CsvLogOutput out(csvOptions(stem + ".csv"), fixedClock);
    // The spy sees only what is emitted from here on, so the count below relies on the file being
    // started by the packets and not by the constructor.
    QSignalSpy started(&out.Writer(), &LogFileWriter::fileStarted);
    out.AddPackets(packets(3));
    out.Stop();

    QCOMPARE(fileBytes(first), QByteArray("earlier run\n"));
    QCOMPARE(fileBytes(elsewhere), QByteArray("not ours\n"));
    // Only the kind is checked, since fileBytes() would block on a FIFO that nobody writes to.
    QVERIFY(QFileInfo(second).isFile() == false);
    const QString fourth = LogFileName(stem, Start, 4, u".csv");
    QCOMPARE(started.count(), 1);
    QCOMPARE(started.at(0).at(0).toString(), fourth);
    const QByteArray data = fileBytes(fourth);
    QVERIFY(data.startsWith(CsvHeader(titles())));
    // The header and three packets.
    QCOMPARE(data.count('\n'), 4);
    // Names already taken are passed over; they do not count as a failure of the output.
    QVERIFY(!out.Writer().Failed());
}

void TestLogOutputs::rotationBySizeKeepsOneRecording()
{
    QTemporaryDir dir;
    const QList<DecodedPacket> all = packets(20'000, 7);
    const qint64 limit = 100 * 1024;
    {
        // Both outputs get the same packets. The one without a limit is the reference that the
        // rotated files must add up to.
        CsvLogOutput whole(csvOptions(dir.filePath("whole")), fixedClock);
        CsvLogOutput rotated(csvOptions(dir.filePath("rot"), {limit, 0}), fixedClock);
        // Packets arrive in reads of different sizes.
        for (qsizetype i = 0, step = 1; i < all.size(); i += step, step = step % 97 + 1) {
            // The step runs 1, 2 and so on to 97, then 97 % 97 + 1 brings it back to 1. The last
            // part is cut to the packets that are left.
            const auto part = std::span(all).subspan(i, std::min<qsizetype>(step, all.size() - i));
            whole.AddPackets(part);
            rotated.AddPackets(part);
        }
        whole.Stop();
        rotated.Stop();
    }
    const QStringList wholeFiles = filesOf(dir.path(), "whole", ".csv");
    QCOMPARE(wholeFiles.size(), 1);
    const QByteArray header = CsvHeader(titles());
    const QByteArray expected = fileBytes(wholeFiles[0]).mid(header.size());
    QCOMPARE(expected.count('\n'), all.size());

    const QStringList files = filesOf(dir.path(), "rot", ".csv");
    // More than ten files means that names with two-digit numbers occur, where filesOf() must not
    // sort as plain text.
    QVERIFY2(files.size() > 10, qPrintable(QString::number(files.size())));
    QByteArray joined;
    for (const QString &f : files) {
        // Each file must stand alone: a header, whole lines and no more than the limit. Each but
        // the last must also be filled to within one longest line of the limit, so a file is not
        // ended early.
        const QByteArray data = fileBytes(f);
        QVERIFY2(data.startsWith(header), qPrintable(f));
        QVERIFY2(data.size() <= limit, qPrintable(f));
        QVERIFY2(data.endsWith('\n'), qPrintable(f));
        QVERIFY2(data.size() > limit - MaxCsvLineSize || f == files.last(), qPrintable(f + " is short"));
        joined += data.mid(header.size());
    }
    // The sizes go first because QCOMPARE prints both numbers on a mismatch; the contents are too
    // long to be worth printing.
    QCOMPARE(joined.size(), expected.size());
    QVERIFY(joined == expected);
}

void TestLogOutputs::rotationByTime()
{
    // 2.5 ms a packet, 1 s a file: 400 packets in each, the first line of
    // each a whole number of seconds after the run's start.
    QTemporaryDir dir;
    {
        CsvLogOutput out(csvOptions(dir.filePath("t"), {0, 1'000'000'000}), fixedClock);
        out.AddPackets(packets(1000));
        out.Stop();
    }
    const QStringList files = filesOf(dir.path(), "t", ".csv");
    QCOMPARE(files.size(), 3);
    // 1000 packets last 2.5 s, so the third file gets the remaining 1000 - 800 = 200.
    const QList<int> lines = {400, 400, 200};
    // Packet 400 is at 2 s, 1 s after the start, and opens the second file: a packet exactly on
    // the limit belongs to the new file, not the old one.
    const QList<QByteArray> firsts = {"0.000000,0,", "1.000000,400,", "2.000000,800,"};
    for (int i = 0; i < 3; ++i) {
        const QList<QByteArray> rows = fileBytes(files[i]).split('\n');
        QCOMPARE(rows.size() - 2, lines[i]); // header, and nothing after the last LF
        QVERIFY2(rows[1].startsWith(firsts[i]), rows[1].constData());
    }
}

void TestLogOutputs::packetsOfOneReadKeepTheirOwnTimes()
{
    // Four packets from one read: their read time is one, their own times
    // rise, and time_s follows those, as a recording's does.
    QList<DecodedPacket> list = packets(4);
    // All four get the last packet's time, 7.5 ms after the start. Were time_s taken from the read
    // time, every row would begin with 0.007500.
    for (DecodedPacket &p : list)
        p.readTimeNs = list.back().timeNs;
    QTemporaryDir dir;
    {
        CsvLogOutput out(csvOptions(dir.filePath("t")), fixedClock);
        out.AddPackets(list);
        out.Stop();
    }
    const QStringList files = filesOf(dir.path(), "t", ".csv");
    QCOMPARE(files.size(), 1);
    const QList<QByteArray> rows = fileBytes(files[0]).split('\n');
    const QList<QByteArray> times = {"0.000000,", "0.002500,", "0.005000,", "0.007500,"};
    for (int i = 0; i < 4; ++i)
        QVERIFY2(rows[1 + i].startsWith(times[i]), rows[1 + i].constData());
}

void TestLogOutputs::unitsInTheHeaderAndTheValues()
{
    // The header says channel 3's unit, and its values are in it; the
    // others are as they always were.
    const QList<DecodedPacket> list = packets(3);
    CsvLogOutput::Options o = csvOptions(QString());
    QList<ChannelUnit> units(8);
    // Index 2 is channel 3. The other seven entries stay default-made and must leave their columns
    // unchanged.
    units[2] = {"N", 10, 0.5};
    QTemporaryDir dir;
    QByteArray plain, scaled;
    // Two passes over the same packets, differing only in the file's name and the units, so any
    // other difference in the text is an error.
    for (QByteArray *text : {&plain, &scaled}) {
        o.name = dir.filePath(text == &plain ? "p" : "s");
        o.units = text == &plain ? QList<ChannelUnit>{} : units;
        CsvLogOutput out(o, fixedClock);
        out.AddPackets(list);
        out.Stop();
        *text = fileBytes(filesOf(dir.path(), text == &plain ? "p" : "s", ".csv").value(0));
    }
    const QList<QByteArray> p = plain.split('\n'), s = scaled.split('\n');
    // Field 4 is the third channel, because the time and the packet number take fields 0 and 1.
    QCOMPARE(s[0].split(',')[4], CsvChannelFieldText(o.titles[2], units[2]).toUtf8());
    for (int i = 1; i <= 3; ++i) {
        const QList<QByteArray> pf = p[i].split(','), sf = s[i].split(',');
        for (int k = 0; k < 10; ++k)
            if (k != 4)
                QCOMPARE(sf[k], pf[k]);
        // Row 0 is the header, so row i belongs to packet i - 1. QCOMPARE allows doubles a tiny
        // relative difference, which the way through text may need.
        QCOMPARE(sf[4].toDouble(), units[2].FromVolts(list[i - 1].values[2]));
    }
}

void TestLogOutputs::rawKeepsEveryByteAcrossFiles()
{
    QTemporaryDir dir;
    QByteArray stream;
    {
        RawLogOutput raw(dir.filePath("cap.bin"), 0, {4096, 0}, fixedClock);
        for (int read = 0; read < 500; ++read) {
            // Reads are 1 to 300 bytes long and start again at 1 after 300, so they do not line up
            // with the 4096-byte files.
            QByteArray bytes(read % 300 + 1, '\0');
            // The pattern shifts by 31 from one read to the next, so reads swapped or lost would
            // change the joined bytes.
            for (qsizetype i = 0; i < bytes.size(); ++i)
                bytes[i] = char((read * 31 + i) & 0xFF);
            stream += bytes;
            raw.AddBytes(bytes, read);
        }
        raw.Stop();
        QCOMPARE(raw.Writer().BytesWritten(), stream.size());
    }
    const QStringList files = filesOf(dir.path(), "cap", ".bin");
    // The 500 reads make 65,250 bytes, which need at least 16 files of 4096 bytes.
    QVERIFY(files.size() > 10);
    QByteArray joined;
    for (const QString &f : files) {
        const QByteArray data = fileBytes(f);
        QVERIFY(data.size() <= 4096);
        joined += data;
    }
    QVERIFY(joined == stream);
}

void TestLogOutputs::standardOutputCarriesOnlyTheData()
{
    // "-" is standard output: one header, every line, never rotated, and no
    // file made.
    QTemporaryDir dir;
    const QString capture = dir.filePath("stdout");
    // Keeps the real standard output reachable, so the test's own report can go on after the
    // capture.
    const int saved = ::dup(STDOUT_FILENO);
    const int fd = ::open(QFile::encodeName(capture).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    QVERIFY(saved >= 0 && fd >= 0);
    // Text still in the C library's buffer would otherwise be written after the switch and land in
    // the capture.
    fflush(stdout);
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
    {
        // The 512-byte limit is far below what 100 lines need, so it would show if it were
        // applied. Nothing is checked until standard output is back, as a failure message would go
        // into the capture.
        CsvLogOutput out(csvOptions("-", {512, 0}), fixedClock);
        out.AddPackets(packets(100));
        out.Stop();
    }
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    const QByteArray data = fileBytes(capture);
    QVERIFY(data.startsWith(CsvHeader(titles())));
    QCOMPARE(data.count("time_s"), 1);
    QCOMPARE(data.count('\n'), 101);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"stdout"});
}

void TestLogOutputs::fullDiskEndsOnlyThatOutput()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("small"));
    SmallDisk disk(dir.filePath("small"), "256k");
    // Mounting needs rights that an ordinary user may lack, so the test is skipped then and not
    // failed.
    if (!disk.Mounted())
        QSKIP("no right to mount a small disk");

    CsvLogOutput full(csvOptions(dir.filePath("small/run")), fixedClock);
    CsvLogOutput room(csvOptions(dir.filePath("run")), fixedClock);
    QSignalSpy failed(&full.Writer(), &LogFileWriter::failed);
    QSignalSpy roomFailed(&room.Writer(), &LogFileWriter::failed);
    const QList<DecodedPacket> all = packets(20'000);
    for (qsizetype i = 0; i < all.size(); i += 50) {
        // 20,000 is a multiple of 50, so each part is full; a count that is not would make the
        // last subspan run past the end.
        const auto part = std::span(all).subspan(i, 50);
        full.AddPackets(part);
        room.AddPackets(part);
        // Flushing after each part makes the disk fill while packets still arrive, so later calls
        // reach an output that has already ended.
        full.Flush();
    }
    full.Stop();
    room.Stop();

    // One failure is reported, however many packets follow it.
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(1).toInt(), ENOSPC);
    const QString fullName = failed.at(0).at(0).toString();
    QCOMPARE(fullName, LogFileName(dir.filePath("small/run"), Start, 1, u".csv"));
    const QByteArray kept = fileBytes(fullName);
    QVERIFY(kept.size() > 100'000);
    // The disk may fill in the middle of a line, yet the file must end with a whole one.
    QVERIFY(kept.endsWith('\n'));
    // What is there is the beginning of the whole recording, line for line.
    const QByteArray whole = fileBytes(LogFileName(dir.filePath("run"), Start, 1, u".csv"));
    QVERIFY(whole.startsWith(kept));
    QCOMPARE(whole.count('\n'), all.size() + 1);
    QCOMPARE(roomFailed.count(), 0);
}

QTEST_GUILESS_MAIN(TestLogOutputs)
#include "tst_logoutputs.moc"
