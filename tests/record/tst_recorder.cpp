// The recorder: packets and bytes reach the file in order and whole, and a
// failing file or a slow disk ends the recording with one message, leaving
// complete lines behind.
#include "../CsvReadBack.h"
#include "CsvRecordLine.h"
#include "Error.h"
#include "Recorder.h"
#include "../SmallDisk.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <bit>
#include <fcntl.h>
#include <unistd.h>

namespace {

DecodedPacket packet(quint64 n, qint64 readTimeNs)
{
    DecodedPacket p;
    p.number = n;
    p.readTimeNs = readTimeNs;
    for (int k = 0; k < 8; ++k)
        p.values[k] = float(n) * 0.001f - float(k);
    return p;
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
        QCOMPARE(row.number, quint64(n)); // counted from the recording's start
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
    QTest::qWait(200);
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
    QCOMPARE(r.rows[0].number, quint64(0));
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
    // A queue of 1010 bytes (1000 for records of 40) goes round many times;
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

QTEST_GUILESS_MAIN(TestRecorder)
#include "tst_recorder.moc"
