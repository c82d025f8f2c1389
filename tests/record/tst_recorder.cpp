#include "../HostileTarget.h"
#include "../PostedEvents.h"
// The recorder: packets and bytes reach the file in order and whole, and a
// failing file or a slow disk ends the recording with one message, leaving
// complete lines behind. Targets that are not a plain file are refused or
// written without ever holding up the caller: a FIFO nobody reads, one read
// slowly, one never read.
#include "../CsvReadBack.h"
#include "CsvDialect.h"
#include "Error.h"
#include "FifoPeer.h"
#include "Recorder.h"
#include "../SmallDisk.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <bit>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

// Packet number n at timeNs (its read at the same time).
DecodedPacket packet(quint64 n, qint64 timeNs)
{
    DecodedPacket p;
    p.number = n;
    p.timeNs = timeNs;
    p.readTimeNs = timeNs;
    for (int k = 0; k < 8; ++k)
        p.values[k] = float(n) * 0.001f - float(k);
    return p;
}

QByteArray rawChunk(int n)
{
    return QByteArray(100, char('a' + n % 26));
}

Recorder::Options options(const QString &fileName, RecordFormat format = RecordFormat::Csv)
{
    Recorder::Options o;
    o.fileName = fileName;
    o.format = format;
    for (int k = 1; k <= 8; ++k)
        o.titles << QStringLiteral("Channel%1").arg(k);
    o.startNs = 1'000'000'000;
    return o;
}

QByteArray fileBytes(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What a recording of packets 0..count-1 (or of raw chunks) writes, in order.
QByteArray expectedText(RecordFormat format, const Recorder::Options &o, int count)
{
    QByteArray all = format == RecordFormat::Csv ? CsvHeader(o.titles) : QByteArray();
    for (int n = 0; n < count; ++n) {
        if (format == RecordFormat::Csv) {
            const DecodedPacket p = packet(n, o.startNs);
            char line[MaxCsvLineSize];
            all.append(line, WriteCsvLine(line, 0, quint64(n), p.values.data()) - line);
        } else {
            all += rawChunk(n);
        }
    }
    return all;
}

// Packet or chunk n, as the format takes it.
void add(Recorder &rec, RecordFormat format, int n, qint64 startNs)
{
    if (format == RecordFormat::Csv)
        rec.AddPacket(packet(n, startNs));
    else
        rec.AddBytes(rawChunk(n));
}

} // namespace

class TestRecorder : public QObject {
    Q_OBJECT
private slots:
    void csvKeepsEveryPacketInOrder();
    void rawKeepsEveryByte();
    void cannotCreate();
    void fullDiskStopsWithOneMessage();
    void slowDiskOverflowsWithOneMessage();
    void restartReplacesTheFile();
    void readerGoneEndsWithOneMessage();
    void wrapsAroundASmallQueue_data();
    void wrapsAroundASmallQueue();
    void hostileTargets_data();
    void hostileTargets();
    void stalledTargetOverflowsWithOneMessage_data();
    void stalledTargetOverflowsWithOneMessage();
    void stopReturnsWhileTheTargetIsStalled_data();
    void stopReturnsWhileTheTargetIsStalled();
    void slowReaderStaysBounded_data();
    void slowReaderStaysBounded();
    void stallIsReportedOnce();
    void fullDiskRawEndsAtAWholeWrite();
};

void TestRecorder::csvKeepsEveryPacketInOrder()
{
    QTemporaryDir dir;
    const QString name = dir.filePath("r.csv");
    Recorder rec;
    QSignalSpy failed(&rec, &Recorder::Failed);
    rec.Start(options(name));
    QVERIFY(rec.Recording());
    // Enough to fill several of the writer's pieces, with a pause so the
    // writer also drains partial batches.
    const int count = 60'000;
    for (int n = 0; n < count; ++n) {
        rec.AddPacket(packet(1000 + n, 1'000'000'000 + qint64(n) * 2'500));
        if (n == count / 2)
            QTest::qWait(150);
    }
    rec.Stop();
    QVERIFY(!rec.Recording());
    QCOMPARE(failed.count(), 0);

    const CsvLines r = ReadCsvLines(name);
    QCOMPARE(r.header, QByteArray("time_s,packet,Channel1,Channel2,Channel3,Channel4,Channel5,"
                                  "Channel6,Channel7,Channel8"));
    QVERIFY(r.wellFormed);
    QVERIFY(r.endsWithLf);
    QCOMPARE(r.rows.size(), count);
    for (int n = 0; n < count; ++n) {
        const CsvRow &row = r.rows[n];
        QCOMPARE(row.number, quint64(1000 + n)); // the packet's own number
        // From the first packet's time, which is 0.
        QCOMPARE(qint64(std::llround(row.time * 1e6)), qint64(n) * 2500 / 1000);
        const DecodedPacket p = packet(1000 + n, 0);
        for (int k = 0; k < 8; ++k)
            QCOMPARE(std::bit_cast<quint32>(row.values[k]), std::bit_cast<quint32>(p.values[k]));
    }
}

void TestRecorder::rawKeepsEveryByte()
{
    QTemporaryDir dir;
    const QString name = dir.filePath("r.bin");
    Recorder rec;
    rec.Start(options(name, RecordFormat::Raw));
    QByteArray all;
    for (int i = 0; i < 2000; ++i) {
        QByteArray chunk(1 + i % 97, char(i));
        chunk[0] = char(0xFF - i);
        all += chunk;
        rec.AddBytes(chunk);
        rec.AddPacket(packet(i, 0)); // not part of a raw recording
    }
    QTRY_COMPARE(rec.FileSize(), all.size()); // written without waiting for Stop
    rec.Stop();
    QFile f(name);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), all);
}

void TestRecorder::cannotCreate()
{
    QTemporaryDir dir;
    const QString name = dir.filePath("missing/r.csv");
    Recorder rec;
    try {
        rec.Start(options(name));
        QFAIL("Start did not fail");
    } catch (const VarnelError &e) {
        QCOMPARE(e.Message(), QStringLiteral("Cannot create file \"%1\". No such file or directory").arg(name));
    }
    QVERIFY(!rec.Recording());
}

void TestRecorder::fullDiskStopsWithOneMessage()
{
    QTemporaryDir dir;
    SmallDisk disk(dir.path(), "256k");
    if (!disk.Mounted())
        QSKIP("cannot mount a tmpfs here");
    const QString name = dir.filePath("r.csv");
    Recorder rec;
    QSignalSpy failed(&rec, &Recorder::Failed);
    rec.Start(options(name));
    // About 100 bytes a line: 20,000 lines do not fit in 256 kB.
    for (int n = 0; n < 20'000; ++n)
        rec.AddPacket(packet(n, 1'000'000'000 + n * 1000));
    QVERIFY(failed.wait(5000));
    QCOMPARE(failed.first().first().toString(),
             QStringLiteral("Cannot write file \"%1\". No space left on device").arg(name));
    QVERIFY(!rec.Recording());
    rec.AddPacket(packet(0, 0)); // after the end: dropped, nothing raised
    rec.Stop();                  // and nothing more to report
    QVERIFY(DeliverPostedEvents());
    QCOMPARE(failed.count(), 1);

    const CsvLines r = ReadCsvLines(name);
    QVERIFY(r.endsWithLf);
    QVERIFY(r.wellFormed);
    QVERIFY(r.rows.size() > 100);
    QVERIFY(r.rows.size() < 20'000);
    QCOMPARE(r.rows.last().number, quint64(r.rows.size() - 1));
}

void TestRecorder::slowDiskOverflowsWithOneMessage()
{
    // A pipe nobody reads stands for a disk that has stopped taking bytes.
    int fds[2];
    QCOMPARE(::pipe(fds), 0);
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    const QString name = QStringLiteral("/proc/self/fd/%1").arg(fds[1]);
    Recorder rec;
    QSignalSpy failed(&rec, &Recorder::Failed);
    Recorder::Options o = options(name);
    o.queueBytes = 8192;
    rec.Start(o);
    ::close(fds[1]); // the recorder holds its own descriptor
    // 400 kB of records against a 64 kB pipe and an 8 kB queue.
    for (int n = 0; n < 10'000; ++n)
        rec.AddPacket(packet(n, 1'000'000'000));
    QVERIFY(failed.isEmpty()); // the window was never held up
    // The disk comes back: what the writer held goes out, then the message.
    QByteArray text;
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                 char buf[65536];
                                 ssize_t n;
                                 while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
                                     text.append(buf, n);
                                 return !failed.isEmpty();
                             }()),
                             5000);
    ::close(fds[0]);
    QCOMPARE(failed.count(), 1);
    const QString message = failed.first().first().toString();
    QVERIFY2(message.startsWith(QStringLiteral("Recording to \"%1\" stopped: the disk did not keep up").arg(name)),
             qPrintable(message));
    QVERIFY(!rec.Recording());
    QVERIFY(text.endsWith('\n'));
    const qsizetype lines = text.count('\n') - 1;
    QVERIFY(lines > 0 && lines < 10'000);
}

void TestRecorder::restartReplacesTheFile()
{
    QTemporaryDir dir;
    const QString name = dir.filePath("r.csv");
    Recorder rec;
    rec.Start(options(name));
    for (int n = 0; n < 50; ++n)
        rec.AddPacket(packet(n, 1'000'000'000));
    rec.Start(options(name)); // stops the first, empties the file
    rec.AddPacket(packet(7, 1'000'000'000));
    rec.Stop();
    const CsvLines r = ReadCsvLines(name);
    QCOMPARE(r.rows.size(), 1);
    QCOMPARE(r.rows[0].number, quint64(7));
    QCOMPARE(r.rows[0].time, 0.0); // each recording's time starts at its first packet
}

void TestRecorder::readerGoneEndsWithOneMessage()
{
    // Recording into a pipe whose reader goes away: a write error like any
    // other, and the program lives on.
    int fds[2];
    QCOMPARE(::pipe(fds), 0);
    const QString name = QStringLiteral("/proc/self/fd/%1").arg(fds[1]);
    Recorder rec;
    QSignalSpy failed(&rec, &Recorder::Failed);
    rec.Start(options(name, RecordFormat::Raw));
    ::close(fds[1]);
    ::close(fds[0]);
    rec.AddBytes(QByteArray(100, 'x'));
    QVERIFY(failed.wait(5000));
    QCOMPARE(failed.first().first().toString(),
             QStringLiteral("Cannot write file \"%1\". Broken pipe").arg(name));
    QVERIFY(!rec.Recording());
}

void TestRecorder::wrapsAroundASmallQueue_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("csv, records never split") << int(RecordFormat::Csv);
    QTest::newRow("raw, chunks split at the end") << int(RecordFormat::Raw);
}

void TestRecorder::wrapsAroundASmallQueue()
{
    // A queue of 1010 bytes (960 for records of 48) goes round many times;
    // the test lets the writer catch up before each group, so nothing overflows.
    QFETCH(int, format);
    QTemporaryDir dir;
    const QString name = dir.filePath("r");
    Recorder rec;
    QSignalSpy failed(&rec, &Recorder::Failed);
    Recorder::Options o = options(name, RecordFormat(format));
    o.queueBytes = 1010;
    rec.Start(o);
    QByteArray expected = format == int(RecordFormat::Csv) ? CsvHeader(o.titles) : QByteArray();
    int n = 0;
    for (int group = 0; group < 20; ++group) {
        for (int i = 0; i < 7; ++i, ++n) {
            const DecodedPacket p = packet(n, o.startNs + n * 1000);
            if (format == int(RecordFormat::Csv)) {
                rec.AddPacket(p);
                char line[MaxCsvLineSize];
                expected.append(line, WriteCsvLine(line, n, quint64(n), p.values.data()) - line);
            } else {
                const QByteArray chunk(97, char(n));
                rec.AddBytes(chunk);
                expected += chunk;
            }
        }
        QTRY_COMPARE(rec.FileSize(), expected.size());
    }
    rec.Stop();
    QCOMPARE(failed.count(), 0);
    QCOMPARE(fileBytes(name), expected);
}

namespace {

void addFormats()
{
    QTest::addColumn<int>("format");
    QTest::newRow("csv") << int(RecordFormat::Csv);
    QTest::newRow("raw") << int(RecordFormat::Raw);
}

} // namespace

void TestRecorder::hostileTargets_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("refused"); // a RecordTargetKind, or -1 for accepted
    for (const auto &[format, name] : {std::pair{RecordFormat::Csv, "csv"}, std::pair{RecordFormat::Raw, "raw"}}) {
        auto row = [&](const char *what, const char *target, int kind) {
            QTest::addRow("%s, %s", name, what) << int(format) << QString::fromLatin1(target) << kind;
        };
        row("FIFO with a reader", "fifo-read", -1);
        row("FIFO without a reader", "fifo", int(RecordTargetKind::FifoWithoutReader));
        row("link to /dev/zero", "zero", int(RecordTargetKind::Device));
        row("folder", "folder", int(RecordTargetKind::Folder));
        row("symlink loop", "loop", int(RecordTargetKind::SymlinkLoop));
    }
}

void TestRecorder::hostileTargets()
{
    QFETCH(int, format);
    QFETCH(QString, target);
    QFETCH(int, refused);
    QTemporaryDir dir;
    const QString name = dir.filePath(target);
    std::optional<FifoPeer> peer;
    if (target.startsWith(u"fifo")) {
        peer.emplace(name);
        QVERIFY(peer->Made());
        if (target == u"fifo-read")
            QVERIFY(peer->OpenReader());
    }
    if (IsHostileTarget(target))
        QVERIFY(MakeHostileTarget(target, name));

    Recorder rec;
    QSignalSpy failed(&rec, &Recorder::Failed);
    const Recorder::Options o = options(name, RecordFormat(format));
    if (refused >= 0) {
        try {
            rec.Start(o);
            QFAIL("Start did not refuse the target");
        } catch (const RecordTargetRefused &r) {
            QCOMPARE(int(r.kind), refused);
            QCOMPARE(r.fileName, name);
        }
        QVERIFY(!rec.Recording());
        return;
    }
    // A FIFO that a program reads is written like a file, and closed at the end.
    rec.Start(o);
    for (int n = 0; n < 50; ++n)
        add(rec, RecordFormat(format), n, o.startNs);
    QByteArray got;
    const QByteArray expected = expectedText(RecordFormat(format), o, 50);
    QTRY_VERIFY((got += peer->Read(), got.size() == expected.size()));
    rec.Stop();
    got += peer->Read();
    QVERIFY(peer->AtEnd());
    QCOMPARE(got, expected);
    QCOMPARE(failed.count(), 0);
}

void TestRecorder::stalledTargetOverflowsWithOneMessage_data()
{
    addFormats();
}

void TestRecorder::stalledTargetOverflowsWithOneMessage()
{
    // A reader that never reads: the pipe fills, then the queue, and the
    // overflow ends the recording while the target is still stalled, with
    // one message; the FIFO is closed.
    QFETCH(int, format);
    QTemporaryDir dir;
    FifoPeer peer(dir.filePath("fifo"));
    QVERIFY(peer.Made() && peer.OpenReader());
    Recorder rec;
    QSignalSpy failed(&rec, &Recorder::Failed);
    Recorder::Options o = options(peer.Path(), RecordFormat(format));
    o.queueBytes = 64 * 1024;
    rec.Start(o);
    int n = 0;
    qsizetype most = 0;
    QTRY_VERIFY(([&] {
        for (int i = 0; i < 100 && rec.Recording(); ++i, ++n)
            add(rec, RecordFormat(format), n, o.startNs);
        most = std::max(most, rec.QueuedBytes());
        return !failed.isEmpty();
    }()));
    QVERIFY(most <= o.queueBytes);
    QVERIFY(!rec.Recording());
    add(rec, RecordFormat(format), n, o.startNs); // after the end: dropped
    rec.Stop();
    QCoreApplication::processEvents();
    QCOMPARE(failed.count(), 1);
    const QString message = failed.first().first().toString();
    QVERIFY2(message.startsWith(QStringLiteral("Recording to \"%1\" stopped").arg(peer.Path())), qPrintable(message));
    // What the pipe held is a start of the recording, and then the end.
    const QByteArray got = peer.Read();
    QVERIFY(peer.AtEnd());
    QVERIFY(got.size() <= peer.Capacity());
    QVERIFY(expectedText(RecordFormat(format), o, n).startsWith(got));
}

void TestRecorder::stopReturnsWhileTheTargetIsStalled_data()
{
    addFormats();
}

void TestRecorder::stopReturnsWhileTheTargetIsStalled()
{
    // The pipe full, the reader not reading, bytes still queued: Stop
    // returns, on its own, and the FIFO is closed. Stop runs on a thread of
    // the test's, so that a Stop that waits for the reader fails the test
    // instead of hanging it; the reader drains only after the verdict.
    QFETCH(int, format);
    QTemporaryDir dir;
    FifoPeer peer(dir.filePath("fifo"));
    QVERIFY(peer.Made() && peer.OpenReader());
    Recorder rec;
    Recorder::Options o = options(peer.Path(), RecordFormat(format));
    rec.Start(o);
    int n = 0;
    QTRY_VERIFY(([&] {
        for (int i = 0; i < 100; ++i, ++n)
            add(rec, RecordFormat(format), n, o.startNs);
        return peer.Full();
    }()));
    for (int i = 0; i < 2000; ++i, ++n) // queued behind the full pipe
        add(rec, RecordFormat(format), n, o.startNs);
    const int held = peer.Buffered();

    std::atomic<bool> stopped = false;
    std::thread stopper([&] {
        rec.Stop();
        stopped = true;
    });
    struct Release { // on a failure, lets the writer finish so the thread ends
        FifoPeer &peer;
        std::thread &t;
        std::atomic<bool> &stopped;
        ~Release()
        {
            while (!stopped)
                peer.Read();
            t.join();
        }
    } release{peer, stopper, stopped};
    QTRY_VERIFY(stopped);
    // The reader took nothing meanwhile; a pipe that polls as full may still
    // take a small write, so the writer may have topped it up.
    QVERIFY2(peer.Buffered() >= held, qPrintable(QStringLiteral("%1 < %2").arg(peer.Buffered()).arg(held)));
    const QByteArray got = peer.Read();
    QVERIFY(peer.AtEnd());
    QVERIFY(expectedText(RecordFormat(format), o, n).startsWith(got));
}

void TestRecorder::slowReaderStaysBounded_data()
{
    addFormats();
}

void TestRecorder::slowReaderStaysBounded()
{
    // A reader that takes 4 kB while 100 packets or chunks arrive: the queue
    // fills to its bound and no further, the overflow is one message, and
    // what the reader got is the recording's start, then the end.
    QFETCH(int, format);
    QTemporaryDir dir;
    FifoPeer peer(dir.filePath("fifo"));
    QVERIFY(peer.Made() && peer.OpenReader());
    Recorder rec;
    QSignalSpy failed(&rec, &Recorder::Failed);
    Recorder::Options o = options(peer.Path(), RecordFormat(format));
    o.queueBytes = 256 * 1024;
    rec.Start(o);
    int n = 0;
    qsizetype most = 0;
    QByteArray got;
    // Until the overflow's message arrives: it comes through the event loop.
    for (int turn = 0; failed.isEmpty() && turn < 1'000'000; ++turn) {
        for (int i = 0; i < 100 && rec.Recording(); ++i, ++n)
            add(rec, RecordFormat(format), n, o.startNs);
        most = std::max(most, rec.QueuedBytes());
        got += peer.Read(4096);
        QCoreApplication::processEvents();
    }
    QCOMPARE(failed.count(), 1);
    QVERIFY(most <= o.queueBytes);
    QVERIFY(most > o.queueBytes / 2); // it did fill
    rec.Stop();
    QCoreApplication::processEvents();
    QCOMPARE(failed.count(), 1);
    QVERIFY(failed.first().first().toString().contains(QStringLiteral("stopped")));
    QTRY_VERIFY((got += peer.Read(), peer.AtEnd()));
    QVERIFY(expectedText(RecordFormat(format), o, n).startsWith(got));
    QVERIFY(got.size() > 4096);
}

void TestRecorder::stallIsReportedOnce()
{
    // The writer's clock is the test's: moved past 5 s while the pipe is held
    // full, it gives one report; moved on and on, no second one, not even
    // after the reader takes some and the target stalls again.
    QTemporaryDir dir;
    FifoPeer peer(dir.filePath("fifo"));
    QVERIFY(peer.Made() && peer.OpenReader());
    std::atomic<qint64> now = 0;
    std::atomic<int> reads = 0;
    Recorder rec;
    QSignalSpy stalled(&rec, &Recorder::TargetStalled);
    QSignalSpy failed(&rec, &Recorder::Failed);
    Recorder::Options o = options(peer.Path());
    o.clockNs = [&] {
        ++reads;
        return now.load();
    };
    rec.Start(o);
    // The writer reads the clock a few more times: it has seen the time.
    auto writerLooks = [&] {
        const int before = reads;
        QTRY_VERIFY(reads > before + 2);
        QCoreApplication::processEvents();
    };
    // The pipe full and more queued behind it: once the writer has read the
    // clock a few times more, it waits for room.
    int n = 0;
    auto holdFull = [&] {
        QTRY_VERIFY(([&] {
            for (int i = 0; i < 100; ++i, ++n)
                rec.AddPacket(packet(n, o.startNs));
            return peer.Full();
        }()));
        for (int i = 0; i < 2000; ++i, ++n)
            rec.AddPacket(packet(n, o.startNs));
        writerLooks();
    };
    holdFull();
    now += Recorder::StallNs - 1;
    writerLooks();
    QCOMPARE(stalled.count(), 0); // not yet 5 s
    now += 1;
    QVERIFY(stalled.wait());
    QCOMPARE(stalled.first().first().toString(), peer.Path());
    now += 60 * Recorder::StallNs;
    writerLooks();
    QCOMPARE(stalled.count(), 1);
    // The reader takes some, the writer fills the pipe again and stalls anew.
    peer.Read();
    holdFull();
    now += 2 * Recorder::StallNs;
    writerLooks();
    QCOMPARE(stalled.count(), 1);
    QVERIFY(rec.Recording());
    QCOMPARE(failed.count(), 0);
    rec.Stop();
}

void TestRecorder::fullDiskRawEndsAtAWholeWrite()
{
    // A raw recording on a full disk of 200 kB: one chunk of 300 kB, queued
    // at once, goes out in whole pieces, and the file is cut back to the end
    // of the last piece that went through whole, never in one's middle.
    QTemporaryDir dir;
    SmallDisk disk(dir.path(), "200k");
    if (!disk.Mounted())
        QSKIP("cannot mount a tmpfs here");
    const QString name = dir.filePath("r.bin");
    Recorder rec;
    QSignalSpy failed(&rec, &Recorder::Failed);
    rec.Start(options(name, RecordFormat::Raw));
    QByteArray chunk(300 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < chunk.size(); ++i)
        chunk[i] = char(i * 7 + i / 251);
    rec.AddBytes(chunk);
    QVERIFY(failed.wait(5000));
    QCOMPARE(failed.first().first().toString(),
             QStringLiteral("Cannot write file \"%1\". No space left on device").arg(name));
    const QByteArray got = fileBytes(name);
    QCOMPARE(got.size(), 3 * Recorder::RawPieceBytes); // 200 kB hold three pieces and a part
    QVERIFY(chunk.startsWith(got));
}

QTEST_GUILESS_MAIN(TestRecorder)
#include "tst_recorder.moc"
